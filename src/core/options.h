#pragma once
// What a run asks of each conversion beyond the plain one. The command
// line and the web page fill it in; the stages read it from the state.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/modes.h"

struct SourceKind;

// The encodings of a PSG file: every write as the log made it, or
// compact (writes that change nothing left out, runs of frame ends as skip
// codes).
enum class PsgEncoding : std::uint8_t { plain, compact };

// All off by default: the plain conversion.
struct ConversionOptions {
  SlicingMode mode = SlicingMode::wait_by_wait;  // how the frames are cut (core/modes.h)
  double frame_rate = 0.0;  // Hz to slice at instead of the estimate; 0: the estimate
  bool timing = false;      // report how far the PSG's time is from the log's
  bool ssg = false;         // asked: the SSG of an OPN chip instead of the AY-3-8910 writes (state.source: found)
  bool sn76489 = false;     // asked: the SN76489 instead of the AY-3-8910 writes
  bool sn_noise_own_chip = false;  // the SN76489's noise on a second AY, not on tone 2's channel
  std::uint32_t target_clock = 0;  // Hz of the machine the PSG is for; 0: periods kept as written
  PsgEncoding psg_encoding = PsgEncoding::plain;
  // The source kinds looked for, the first found converted; empty: those of
  // vgm/source_kinds.h. The tests add a kind of their own here.
  std::span<const SourceKind* const> source_kinds{};
  // The output format's name, as convert/output_formats.cpp's table holds it.
  std::string_view output_format = "psg";
};
