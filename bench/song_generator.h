#pragma once
// Realistic VGM logs for the benchmarks: AY music at 50 or 60 Hz on one or
// two chips, each frame a handful of register writes, some waits split into
// several commands, and other chips' commands mixed in. The same music can be
// written to the SSG of a YM2203 (0x55, 0xA5 for the second chip) instead,
// command for command, so that both paths are timed on equal logs.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "vgm_builder.h"

namespace bench {

inline void write_frame(VgmBuilder& vgm, std::mt19937& random, bool dual, bool ssg) {
  // Players commonly rewrite the tone, volume and mixer registers every frame.
  const int writes = 4 + static_cast<int>(random() % 9);
  for (int i = 0; i < writes; ++i) {
    const bool second = dual && (random() & 1);
    // The value drawn before the register: the order GCC has always drawn
    // them in, so that the AY logs stay those of earlier figures.
    const auto value = static_cast<std::uint8_t>(random());
    const auto reg = static_cast<std::uint8_t>(random() % 14);
    if (ssg) {
      vgm.opn_write(second ? 0xA5 : 0x55, reg, value);
    } else {
      vgm.write(static_cast<std::uint8_t>((second ? 0x80 : 0) | reg), value);
    }
  }
  if (random() % 8 == 0) vgm.bytes({0x50, static_cast<std::uint8_t>(random())});  // SN76489
  if (random() % 16 == 0) vgm.bytes({0x51, 0x20, static_cast<std::uint8_t>(random())});  // YM2413
}

// The same density of writes on an SN76489 (0x50, 0x30 for the second
// chip): latch and data bytes as players write them, a tone's two bytes or
// a volume's one, with an AY-3-8910 write now and then as another chip's.
inline void write_sn_frame(VgmBuilder& vgm, std::mt19937& random, bool dual) {
  const int writes = 4 + static_cast<int>(random() % 9);
  for (int i = 0; i < writes; ++i) {
    const bool second = dual && (random() & 1);
    const auto voice = static_cast<std::uint8_t>(random() % 4);
    const auto value = static_cast<std::uint8_t>(random());
    const auto put = [&](std::uint8_t byte) { second ? vgm.sn2(byte) : vgm.sn(byte); };
    if (random() % 2 == 0 && voice < 3) {
      put(static_cast<std::uint8_t>(0x80U | unsigned{voice} << 5U | (value & 0x0FU)));
      put(static_cast<std::uint8_t>(value >> 2U));
    } else {
      put(static_cast<std::uint8_t>(0x90U | unsigned{voice} << 5U | (value & 0x0FU)));
    }
  }
  if (random() % 8 == 0) vgm.write(8, static_cast<std::uint8_t>(random() & 15));  // an AY-3-8910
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
// ssg: on a YM2203 at 3,993,600 Hz (a PC-8801's) instead of an AY-3-8910.
// sn: on an SN76489 at 3,579,545 Hz (a Master System's) instead.
inline std::vector<std::uint8_t> realistic_song(std::size_t target, bool sixty_hz, bool dual,
                                                std::uint32_t seed = 12345, bool ssg = false, bool sn = false) {
  std::mt19937 random(seed);
  VgmBuilder vgm;
  if (dual) vgm.dual();
  if (ssg) vgm.opn(0x44, 3993600U | (dual ? 1U << 30 : 0U));
  if (sn) vgm.sn76489(3579545U | (dual ? 1U << 30 : 0U));
  vgm.set_u32(0x24, sixty_hz ? 60 : 50);
  vgm.loop_here();
  while (vgm.data_size() + VgmBuilder::kHeaderSize + 64 < target) {
    if (sn) {
      write_sn_frame(vgm, random, dual);
    } else {
      write_frame(vgm, random, dual, ssg);
    }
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
