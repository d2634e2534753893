// Writes a realistic VGM log of about the given size for the benchmark:
// AY music at 50 or 60 Hz on one or two chips, each frame a handful of
// register writes, some waits split into several commands, and other chips'
// commands mixed in.
//
//   make_vgm OUTPUT BYTES [50|60] [single|dual]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vgm_builder.h"

namespace {

void write_frame(VgmBuilder& vgm, std::mt19937& random, bool dual) {
  // Players commonly rewrite the tone, volume and mixer registers every frame.
  const int writes = 4 + static_cast<int>(random() % 9);
  for (int i = 0; i < writes; ++i) {
    const auto chip_bit = static_cast<std::uint8_t>(dual && (random() & 1) ? 0x80 : 0);
    vgm.write(static_cast<std::uint8_t>(chip_bit | random() % 14), static_cast<std::uint8_t>(random()));
  }
  if (random() % 8 == 0) vgm.bytes({0x50, static_cast<std::uint8_t>(random())});  // SN76489
  if (random() % 16 == 0) vgm.bytes({0x51, 0x20, static_cast<std::uint8_t>(random())});  // YM2413
}

void wait_frame(VgmBuilder& vgm, std::mt19937& random, bool sixty_hz) {
  const std::uint16_t frame = sixty_hz ? 735 : 882;
  switch (random() % 10) {
    case 0: vgm.wait(100).wait(static_cast<std::uint16_t>(frame - 100)); break;  // split by a mid-frame write
    case 1: vgm.short_wait(16).wait(static_cast<std::uint16_t>(frame - 16)); break;
    case 2: vgm.wait(frame); break;
    default: if (sixty_hz) vgm.wait_60th(); else vgm.wait_50th();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: make_vgm OUTPUT BYTES [50|60] [single|dual]\n");
    return 1;
  }
  const std::size_t target = std::strtoull(argv[2], nullptr, 10);
  const bool sixty_hz = argc > 3 && std::string(argv[3]) == "60";
  const bool dual = argc > 4 && std::string(argv[4]) == "dual";
  std::mt19937 random(12345);
  VgmBuilder vgm;
  if (dual) vgm.dual();
  vgm.set_u32(0x24, sixty_hz ? 60 : 50);
  vgm.loop_here();
  while (vgm.data_size() + VgmBuilder::kHeaderSize + 64 < target) {
    write_frame(vgm, random, dual);
    wait_frame(vgm, random, sixty_hz);
  }
  return save_file(argv[1], vgm.end().build()) ? 0 : 1;
}
