#pragma once
// Realistic VGM logs for the benchmarks: AY music at 50 or 60 Hz on one or
// two chips, each frame a handful of register writes, some waits split into
// several commands, and other chips' commands mixed in.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "vgm_builder.h"

namespace bench {

inline void write_frame(VgmBuilder& vgm, std::mt19937& random, bool dual) {
  // Players commonly rewrite the tone, volume and mixer registers every frame.
  const int writes = 4 + static_cast<int>(random() % 9);
  for (int i = 0; i < writes; ++i) {
    const auto chip_bit = static_cast<std::uint8_t>(dual && (random() & 1) ? 0x80 : 0);
    vgm.write(static_cast<std::uint8_t>(chip_bit | random() % 14), static_cast<std::uint8_t>(random()));
  }
  if (random() % 8 == 0) vgm.bytes({0x50, static_cast<std::uint8_t>(random())});  // SN76489
  if (random() % 16 == 0) vgm.bytes({0x51, 0x20, static_cast<std::uint8_t>(random())});  // YM2413
}

inline void wait_frame(VgmBuilder& vgm, std::mt19937& random, bool sixty_hz) {
  const std::uint16_t frame = sixty_hz ? 735 : 882;
  switch (random() % 10) {
    case 0: vgm.wait(100).wait(static_cast<std::uint16_t>(frame - 100)); break;  // split by a mid-frame write
    case 1: vgm.short_wait(16).wait(static_cast<std::uint16_t>(frame - 16)); break;
    case 2: vgm.wait(frame); break;
    default: if (sixty_hz) vgm.wait_60th(); else vgm.wait_50th();
  }
}

// A song of about target bytes, looping from its start; seed picks its notes.
inline std::vector<std::uint8_t> realistic_song(std::size_t target, bool sixty_hz, bool dual,
                                                std::uint32_t seed = 12345) {
  std::mt19937 random(seed);
  VgmBuilder vgm;
  if (dual) vgm.dual();
  vgm.set_u32(0x24, sixty_hz ? 60 : 50);
  vgm.loop_here();
  while (vgm.data_size() + VgmBuilder::kHeaderSize + 64 < target) {
    write_frame(vgm, random, dual);
    wait_frame(vgm, random, sixty_hz);
  }
  return vgm.end().build();
}

// Two chips whose output is over 100 times the input: frames of 110 samples,
// and between them waits of 2 x 65535 samples that span about 1,200 frames
// each, every frame an 0xFF byte in both chips' files.
inline std::vector<std::uint8_t> wide_song(std::size_t target) {
  VgmBuilder vgm;
  vgm.dual();
  for (unsigned i = 0; vgm.data_size() + VgmBuilder::kHeaderSize + 64 < target; ++i) {
    vgm.write(8, static_cast<std::uint8_t>(i & 15)).write(0x88, static_cast<std::uint8_t>(i & 15));
    vgm.wait(65535).wait(65535).wait(110).wait(110);
  }
  return vgm.end().build();
}

}  // namespace bench
