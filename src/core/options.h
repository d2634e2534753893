#pragma once
// What a run asks of each conversion beyond the plain one. The command
// line and the web page fill it in; the stages read it from the state.

#include <cstdint>
#include <string_view>

// The encodings of a PSG file: every write as the log made it, or
// compact (writes that change nothing left out, runs of frame ends as skip
// codes).
enum class PsgEncoding : std::uint8_t { plain, compact };

// All off by default: the plain conversion.
struct ConversionOptions {
  bool keep_time = false;   // frames placed by the log's absolute time (slice_keeping_time)
  double frame_rate = 0.0;  // Hz to slice at instead of the estimate; 0: the estimate
  bool timing = false;      // report how far the PSG's time is from the log's
  bool ssg = false;         // the SSG of an OPN chip instead of the AY-3-8910 writes
  std::uint32_t target_clock = 0;  // Hz of the machine the PSG is for; 0: periods kept as written
  PsgEncoding psg_encoding = PsgEncoding::plain;
  // The output format's name, as convert/output_formats.cpp's table holds it.
  std::string_view output_format = "psg";
};
