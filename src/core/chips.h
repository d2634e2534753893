#pragma once
// The chips a log's AY writes may come from, found once before the walks:
// the source kind the log holds (a row of vgm/source_kinds.h: the
// AY-3-8910 itself, the SSG of an OPN chip, ...) and its clocks, and the
// SSG's own record.

#include <array>
#include <cstdint>

// The chips whose SSG (an AY-3-8910-compatible generator) can be converted,
// in the order they are looked for.
enum class OpnKind : std::uint8_t { none, ym2203, ym2608, ym2610 };

// Where the SSG writes of a file are, decided once from its header and the
// commands before the music starts.
struct SsgSource {
  OpnKind kind = OpnKind::none;
  std::array<std::uint8_t, 2> opcodes{};  // the port-0 write command of chip 0 and of chip 1
  std::uint8_t registers = 16;            // registers below this reach the SSG
  std::uint32_t chip_clock = 0;           // Hz, the chip's input clock
  // Prescaler select bits of each chip when the music starts (see vgm/ssg.h),
  // which are also its clock index (FoundSource).
  std::array<std::uint8_t, 2> start_select{};
  // Offset of the first 0x61-0x63 wait that lets time pass: prescaler writes before it
  // set the clock the music starts at, those after it change it.
  std::uint64_t music_start = 0;
  bool several_kinds = false;  // the file holds another OPN chip too, left out
};

struct SourceKind;  // a row of the table of source kinds (vgm/source_kinds.h)

// The source a log was found to hold, for every walk and the retuning.
struct FoundSource {
  const SourceKind* kind = nullptr;  // nullptr before the header is read: the AY-3-8910's writes
  // A source with its own clocks (SourceKind::own_clocks): Hz an AY-3-8910
  // needs to play it at the same pitch, by clock index (0 to 3), the clock
  // of the music's start and of each change its walk tells of.
  std::array<double, 4> clocks{};
  std::array<std::uint8_t, 2> start_clock{};  // each chip's clock index when the music starts
  // What a translator approximated, by indices its source kind defines,
  // counted afresh by each whole walk that takes the writes (the slicing
  // walk), for the report after it: the one thing a walk leaves behind in
  // the record it only reads.
  mutable std::array<std::uint64_t, 6> approximations{};
};
