// Writes the fuzzer's seed corpus: realistic 50 and 60 Hz logs for one and two
// chips, loop points, every class of opcode, and the odd shapes real files
// have; and gzip-compressed logs (.vgz): one member, two, and one cut short.
// Each in front of the options it is converted with (fuzz_options.h): most
// without any, and the logs of the modes with --keep-time, --ssg, --clock=,
// --rate= and --timing, alone and together.
//
//   make_corpus DIRECTORY          the seeds, each behind its options
//   make_corpus --logs DIRECTORY   the logs converted without options, as
//                                  files the command reads (test inputs)

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_options.h"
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
using fuzz_options::Choice;
using fuzz_options::with_options;

constexpr Choice kDefault{};
constexpr Choice kKeepTime{.flags = fuzz_options::kKeepTime};
constexpr Choice kSsg{.flags = fuzz_options::kSsg};

// The music of music() on an OPN chip's SSG: opcode the chip's port-0 write.
VgmBuilder ssg_music(std::uint8_t opcode, int frames, int loop_frame, VgmBuilder vgm) {
  for (int frame = 0; frame < frames; ++frame) {
    if (frame == loop_frame) vgm.loop_here();
    const auto step = static_cast<std::uint8_t>(frame);
    vgm.opn_write(opcode, 0, static_cast<std::uint8_t>(0x40 + step * 7)).opn_write(opcode, 1, step & 3);
    vgm.opn_write(opcode, 8, 15 - (step & 15)).opn_write(opcode, 0x28, 0xF0);  // and a key-on, left out
    if (frame % 8 == 0) vgm.opn_write(opcode, 13, 8);
    if (frame % 16 == 5) vgm.opn_write(opcode, 0x2F, 0);  // a prescaler change, where the chip has one
    vgm.wait_50th();
  }
  return vgm;
}

// Every command the default stops at and the modes read past, among the writes.
VgmBuilder whole_format(VgmBuilder vgm) {
  vgm.bytes({0x67, 0x66, 0x00, 4, 0, 0, 0, 0xA0, 8, 0x0F, 0x66}).write(8, 1).wait_50th();
  vgm.bytes({0x68, 0x66, 0x00, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}).write(8, 2).wait(60);
  vgm.bytes({0x8F}).write(8, 3).bytes({0x80}).bytes({0x81}).wait(806);  // 60 + 15 + 1 + 806: a frame
  vgm.bytes({0x90, 0, 2, 0, 0x2A}).bytes({0x91, 0, 0, 1, 0}).bytes({0x92, 0, 0x44, 0xAC, 0, 0});
  vgm.bytes({0x93, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}).bytes({0x95, 0, 1, 0, 0}).bytes({0x94, 0}).write(8, 4).wait_50th();
  vgm.bytes({0xE0, 0x00, 0x10, 0, 0}).bytes({0xE1, 0, 0, 0, 0}).bytes({0xFF, 0, 0, 0, 0}).write(8, 5).wait_50th();
  return vgm;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Seeds = std::vector<std::pair<std::string, Bytes>>;

void add_compressed_seeds(Seeds& seeds) {
  const Bytes song = music(32, true, false, 8).end().build();
  const auto split = static_cast<std::ptrdiff_t>(song.size() / 3);  // inside the music
  const Bytes two_members =
      concat(gzip(Bytes(song.begin(), song.begin() + split)), gzip(Bytes(song.begin() + split, song.end())));
  Bytes cut = gzip(song);
  cut.resize(cut.size() / 2);
  seeds.emplace_back("gzip-one-member.vgz", with_options(kDefault, gzip(song)));
  seeds.emplace_back("gzip-two-members.vgz", with_options(kDefault, two_members));
  seeds.emplace_back("gzip-cut-short.vgz", with_options(kDefault, cut));
  seeds.emplace_back("gzip-keep-time.vgz", with_options(kKeepTime, gzip(song)));
}

// The logs of the modes, each with the options it is made for.
void add_mode_seeds(Seeds& seeds) {
  seeds.emplace_back("keep-time-loop-dual.vgm", with_options(kKeepTime, music(40, true, false, 9).end().build()));
  seeds.emplace_back("whole-format-keep-time.vgm",
                     with_options({.flags = fuzz_options::kKeepTime | fuzz_options::kTiming},
                                  whole_format(music(4, false, false, 1)).end().build()));
  const VgmBuilder ym2203 = VgmBuilder().opn(0x44, 3993600);
  seeds.emplace_back("whole-format-ssg.vgm",
                     with_options(kSsg, whole_format(ssg_music(0x55, 4, 1, ym2203)).end().build()));

  VgmBuilder neo_geo;  // samples in data blocks ahead of the music, ADPCM writes on port 1
  neo_geo.opn(0x4C, 8000000).bytes({0x67, 0x66, 0x82, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 4});
  neo_geo.bytes({0x67, 0x66, 0x83, 9, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 5}).opn_write(0x59, 0x10, 0x80);
  seeds.emplace_back("ym2610-ssg.vgm", with_options(kSsg, ssg_music(0x58, 24, 4, neo_geo).end().build()));

  VgmBuilder two_ym2203;  // both chips, their prescalers set before the music
  two_ym2203.opn(0x44, 3993600U | 1U << 30).opn_write(0x55, 0x2E, 0).opn_write(0xA5, 0x2D, 0);
  two_ym2203 = ssg_music(0xA5, 6, -1, ssg_music(0x55, 12, 3, two_ym2203));
  constexpr std::uint8_t kEvery = fuzz_options::kKeepTime | fuzz_options::kSsg | fuzz_options::kClock |
                                  fuzz_options::kRate | fuzz_options::kTiming;
  seeds.emplace_back("ym2203-dual-all-options.vgm",
                     with_options({.flags = kEvery, .clock = 1773400, .hz = 50, .thousandths = 80},
                                  two_ym2203.end().build()));

  VgmBuilder ym2608;  // ADPCM samples ahead, a rate of its own
  ym2608.opn(0x48, 7987200).bytes({0x67, 0x66, 0x81, 6, 0, 0, 0, 0, 0, 0, 0, 9, 9});
  seeds.emplace_back("ym2608-ssg-rate.vgm",
                     with_options({.flags = fuzz_options::kSsg | fuzz_options::kRate, .hz = 59, .thousandths = 940},
                                  ssg_music(0x56, 16, -1, ym2608).end().build()));

  seeds.emplace_back("clock-retune.vgm",
                     with_options({.flags = fuzz_options::kClock, .clock = 1000000},
                                  music(16, true, false, 2).end().build()));
  seeds.emplace_back("rate-44100-timing.vgm",
                     with_options({.flags = fuzz_options::kRate | fuzz_options::kTiming, .hz = 44100},
                                  music(6, false, false, 3).end().build()));
  seeds.emplace_back("rate-slowest-keep-time.vgm",
                     with_options({.flags = fuzz_options::kKeepTime | fuzz_options::kRate, .thousandths = 1},
                                  music(6, false, true, 3).end().build()));
  seeds.emplace_back("compact-loop-dual.vgm",
                     with_options({.flags = fuzz_options::kCompact}, music(40, true, false, 9).end().build()));
  VgmBuilder compact_ssg;
  compact_ssg.opn(0x44, 3993600).opn_write(0x55, 0x2D, 0);
  seeds.emplace_back("compact-ssg-keep-time.vgm",
                     with_options({.flags = fuzz_options::kCompact | fuzz_options::kSsg | fuzz_options::kKeepTime},
                                  ssg_music(0x55, 12, 3, compact_ssg).end().build()));
  // SN76489 logs: tones, noise at each rate, stereo, a second chip.
  VgmBuilder sn;
  sn.sn76489(3579545U | 1U << 30).loop_here();
  for (std::uint8_t frame = 0; frame < 16; ++frame) {
    sn.sn(static_cast<std::uint8_t>(0x80U | (frame & 0x0FU))).sn(frame).sn(static_cast<std::uint8_t>(0x90U | frame));
    sn.sn(static_cast<std::uint8_t>(0xE0U | (frame & 7U))).sn(0xF2).bytes({0x4F, static_cast<std::uint8_t>(frame * 17)});
    sn.sn2(static_cast<std::uint8_t>(0xC0U | frame)).sn2(0x3F).sn2(0xD0).wait_50th();
  }
  seeds.emplace_back("sn76489-dual.vgm", with_options({.flags = fuzz_options::kSn76489}, sn.end().build()));
  VgmBuilder sn_own;
  sn_own.sn76489().sn(0x8E).sn(0x0F).sn(0x90).sn(0xE3).sn(0xF0).short_wait(3).sn(0xC4).sn(0x20).wait_60th();
  seeds.emplace_back("sn76489-own-chip-keep-time.vgm",
                     with_options({.flags = fuzz_options::kSn76489 | fuzz_options::kSnOwnChip |
                                            fuzz_options::kKeepTime | fuzz_options::kCompact},
                                  sn_own.end().build()));
}

}  // namespace

int main(int argc, char** argv) {
  const bool logs_only = argc == 3 && std::string(argv[1]) == "--logs";
  if (argc != 2 && !logs_only) {
    std::printf("usage: make_corpus [--logs] DIRECTORY\n");
    return 1;
  }
  const std::string dir = argv[argc - 1];
  Seeds seeds;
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

  for (auto& [name, bytes] : seeds) {
    bytes = with_options(kDefault, bytes);
    name += ".vgm";
  }
  add_compressed_seeds(seeds);
  add_mode_seeds(seeds);
  for (const auto& [name, bytes] : seeds) {
    if (!logs_only) {
      if (!save_file(dir + "/" + name, bytes)) return 1;
    } else if (!bytes.empty() && bytes[0] == kDefault.flags) {  // the one byte of no options, then the log
      if (!save_file(dir + "/" + name, {bytes.begin() + 1, bytes.end()})) return 1;
    }
  }
  return 0;
}
