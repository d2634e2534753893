#include "driver/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vgm/header.h"

namespace {

constexpr double kSampleRate = 44100.0;  // the time base of every VGM wait

// 0 / 0 gives a NaN whose sign the hardware chooses: negative on x86, which
// glibc prints "-nan", positive in WebAssembly. Every NaN is reported with the
// sign bit set, so that the line reads the same wherever the C library prints
// the sign.
double as_reported(double value) {
  return std::isnan(value) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0) : value;
}

}  // namespace

void print_usage() { std::printf("usage: tickdump input.psg\n"); }

void print_load_failure(const std::string& path, const LoadResult& result) {
  const char* what = result.status == LoadStatus::cannot_open ? "open" : "read";
  std::printf("cannot %s %s: %s\n", what, path.c_str(), std::strerror(result.error));
}

void print_not_vgm() { std::printf("not a vaild VGM file!\n"); }

void print_header_report(const ConversionState& state) {
  const auto header = state.header;
  const std::uint32_t version = vgm::read_u32le(header, vgm::kVersionField);
  const std::uint32_t clock = vgm::read_u32le(header, vgm::kAyClockField);
  // BCD-coded: 0x151 shows as 1.51.
  std::printf("VGM %X.%02X file found\n", (version >> 8U) & 0xFFU, version & 0xFFU);
  std::printf("frame rate = %d Hz\n", static_cast<std::int32_t>(vgm::read_u32le(header, vgm::kRateField)));
  if (clock == 0) std::printf("warning: AY-3-8910 clock is 0 Hz!\n");
  std::printf("AY-3-8910 clock = %d Hz\n", static_cast<std::int32_t>(clock & vgm::kClockMask));
  std::printf("Chip mode: %s\n", state.dual ? "dual" : "single");
}

void print_estimate(double frame_period) {
  std::printf("estimated frame rate = %.1lf samples [%.3lf Hz]\n", as_reported(frame_period),
              as_reported(kSampleRate / frame_period));
}

void print_walk_stop(const ConversionState& state, vgm::WalkStop stop) {
  if (stop.end != vgm::WalkEnd::unknown_opcode) return;
  // A walk stops at an opcode only inside the loaded bytes.
  const unsigned opcode = state.file_bytes[static_cast<std::size_t>(stop.pos)];
  std::printf("unknown opcode %02X at offset %X!\n", opcode, static_cast<unsigned>(stop.pos));
}

void print_write_failure(const std::string& path, int error) {
  std::printf("cannot write %s: %s\n", path.c_str(), std::strerror(error));
}

void print_done() { std::printf("done\n"); }

void print_out_of_memory() { std::printf("out of memory\n"); }

void print_bad_command_line() { std::printf("cannot read the command line: a path is not valid Unicode\n"); }

bool finish_report() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "tickdump: cannot write the report: %s\n", std::strerror(!flushed && error != 0 ? error : EIO));
  return false;
}
