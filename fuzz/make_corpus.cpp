// Writes the fuzzer's seed corpus: realistic 50 and 60 Hz logs for one and two
// chips, loop points, every class of opcode, and the odd shapes real files
// have; and gzip-compressed logs (.vgz): one member, two, and one cut short.
//
//   make_corpus DIRECTORY

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gzip.h"
#include "vgm_builder.h"

namespace {

// A few bars of music: per frame a handful of writes to one or both chips, then the frame's wait.
VgmBuilder music(int frames, bool dual, bool sixty_hz, int loop_frame, VgmBuilder vgm = {}) {
  if (dual) vgm.dual();
  for (int frame = 0; frame < frames; ++frame) {
    if (frame == loop_frame) vgm.loop_here();
    const auto step = static_cast<std::uint8_t>(frame);
    vgm.write(0, static_cast<std::uint8_t>(0x40 + step * 7)).write(1, step & 3).write(8, 15 - (step & 15));
    if (frame % 8 == 0) vgm.write(13, 8);
    if (dual) vgm.write(0x82, step).write(0x89, 12);
    if (sixty_hz) vgm.wait_60th(); else vgm.wait_50th();
  }
  return vgm;
}

using Bytes = std::vector<std::uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool save_compressed_seeds(const std::string& dir) {
  const Bytes song = music(32, true, false, 8).end().build();
  const auto split = static_cast<std::ptrdiff_t>(song.size() / 3);  // inside the music
  const Bytes two_members =
      concat(gzip(Bytes(song.begin(), song.begin() + split)), gzip(Bytes(song.begin() + split, song.end())));
  Bytes cut = gzip(song);
  cut.resize(cut.size() / 2);
  return save_file(dir + "/gzip-one-member.vgz", gzip(song)) && save_file(dir + "/gzip-two-members.vgz", two_members) &&
         save_file(dir + "/gzip-cut-short.vgz", cut);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: make_corpus DIRECTORY\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
  seeds.emplace_back("single-50hz-loop", music(48, false, false, 16).end().build());
  seeds.emplace_back("dual-60hz-loop-first", music(40, true, true, 0).end().build());
  seeds.emplace_back("no-loop", music(20, false, false, -1).end().build());

  VgmBuilder split_waits = music(4, false, false, 2);  // waits split as 0x61 pairs and 0x7n
  for (int i = 0; i < 16; ++i) split_waits.write(8, 3).wait(100).write(9, 4).wait(782).short_wait(5).wait(877);
  seeds.emplace_back("split-waits", split_waits.end().build());

  VgmBuilder long_waits = music(8, false, false, 4);  // pauses of many frames in single 0x61s
  long_waits.wait(65535).wait(65535).write(7, 0x38).wait(30 * 882).write(8, 0).wait_50th();
  seeds.emplace_back("long-waits", long_waits.end().build());

  VgmBuilder other_chips = music(8, true, false, 3);  // every class of opcode the table skips
  other_chips.bytes({0x30, 1}).bytes({0x40, 1, 2}).bytes({0x4F, 0xFF}).bytes({0x50, 0x9F}).bytes({0x51, 0x28, 0});
  other_chips.bytes({0x5F, 1, 2}).bytes({0x94, 0}).bytes({0xA1, 1, 2}).bytes({0xB4, 1, 2}).bytes({0xC0, 1, 2, 3});
  other_chips.bytes({0xD2, 1, 2, 3}).short_wait(16).short_wait(1).wait(0).wait_60th();
  seeds.emplace_back("other-chips", other_chips.end().build());

  VgmBuilder data_block = music(6, false, false, 1);  // ends at an unknown opcode
  data_block.bytes({0x67, 0x66, 0x00, 4, 0, 0, 0, 1, 2, 3, 4}).wait_50th();
  seeds.emplace_back("data-block", data_block.end().build());

  VgmBuilder extended_header;  // data at 0x111, version 1.71, rate 0
  extended_header.set_u32(0x08, 0x171).set_u32(0x24, 0).set_u32(0x34, 0x111 - 0x34);
  for (int i = 0x80; i < 0x111; ++i) extended_header.bytes({0});
  seeds.emplace_back("extended-header", music(12, false, true, 5, extended_header).end().build());

  std::vector<std::uint8_t> legacy = music(10, false, false, -1).set_u32(0x08, 0x101).build();
  seeds.emplace_back("version-1.01", legacy);

  std::vector<std::uint8_t> eof_past_end = music(10, false, false, 3).build();  // no 0x66, EOF too far
  eof_past_end[4] = static_cast<std::uint8_t>(eof_past_end[4] + 8);
  seeds.emplace_back("eof-past-end", eof_past_end);

  for (const auto& [name, bytes] : seeds) {
    if (!save_file(dir + "/" + name + ".vgm", bytes)) return 1;
  }
  return save_compressed_seeds(dir) ? 0 : 1;
}
