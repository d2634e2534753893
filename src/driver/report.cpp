#include "driver/report.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "vgm/header.h"

namespace {

constexpr double kSampleRate = 44100.0;  // the time base of every VGM wait

// 0 / 0 gives a NaN whose sign the hardware chooses: negative on x86, which
// glibc prints "-nan", positive in WebAssembly. Every NaN is reported with the
// sign bit set, so that the line reads the same wherever the C library prints
// the sign.
double as_reported(double value) {
  // copysign sets the sign bit without relying on arithmetic, which may leave a NaN's sign as it
  // was.
  return std::isnan(value) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0) : value;
}

// In a run over several files every path is printed escaped, so that no file
// name, whatever bytes it holds, can pass for a line of the report.
bool escape_paths = false;

#ifdef _WIN32
// A separator there, and Windows names hold no control characters: no
// escape can be confused with a backslash of the name itself.
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

}  // namespace

std::string escaped_path(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (kEscapeBackslash && c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

namespace {

// The path as printed: as it is, or escaped in a run over several files.
std::string shown(const std::string& path) { return escape_paths ? escaped_path(path) : path; }

// What is wrong with a file that could not be loaded, in the order of LoadStatus.
constexpr std::array<const char*, 8> kLoadFailures{
    "loaded",
    "cannot open",
    "cannot read",
    "truncated gzip data",
    "not a valid gzip header",
    "corrupt deflate data",
    "gzip data fails its CRC check",
    "gzip data fails its length check",
};
static_assert(kLoadFailures.size() == static_cast<std::size_t>(LoadStatus::gzip_wrong_length) + 1);

const char* files(unsigned count) { return count == 1 ? "file" : "files"; }

}  // namespace

void print_paths_escaped(bool escaped) { escape_paths = escaped; }

void print_usage() { std::printf("usage: tickdump input.psg\n"); }

void print_load_failure(const std::string& path, const LoadResult& result) {
  const char* what = result.status == LoadStatus::cannot_open ? "open" : "read";
  const bool system_error = result.status == LoadStatus::cannot_open || result.status == LoadStatus::cannot_read;
  const char* reason = system_error ? std::strerror(result.error) : kLoadFailures[static_cast<std::size_t>(result.status)];
  std::printf("cannot %s %s: %s\n", what, shown(path).c_str(), reason);
}

void print_folder_failure(const std::string& path, const std::error_code& error) {
  std::printf("cannot read %s: %s\n", shown(path).c_str(), error.message().c_str());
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

void print_rate_used(double frame_period) {
  std::printf("frame rate used = %.1lf samples [%.3lf Hz], as --rate asks\n", frame_period, kSampleRate / frame_period);
}

namespace {

// Offsets below this share of a frame read as none: they print as 0.00.
constexpr double kUnseenShare = 0.005;

// "on time", or "0.25 frames early" / "1.50 frames late".
std::string landing_words(double samples, double frame_period) {
  // The sign gives the direction and the words give the size. With a period of 882 samples, -441
  // reads "0.50 frames early", 4 samples (0.0045 frames) read "on time" and 5 (0.0057) read "0.01
  // frames late".
  const double frames = samples / frame_period;
  if (std::abs(frames) < kUnseenShare) return "on time";
  char words[64];
  std::snprintf(words, sizeof words, "%.2f frames %s", std::abs(frames), frames < 0 ? "early" : "late");
  return words;
}

std::string landing_range(const ChipTiming& chip, double frame_period) {
  const std::string earliest = landing_words(chip.earliest, frame_period);
  const std::string latest = landing_words(chip.latest, frame_period);
  char ms[64];
  std::snprintf(ms, sizeof ms, "%+.1f to %+.1f ms", chip.earliest * 1000.0 / kSampleRate,
                chip.latest * 1000.0 / kSampleRate);
  if (earliest == "on time" && latest == earliest) return "writes land on time";
  if (earliest == latest) return "writes land " + earliest + " (" + ms + ")";
  return "writes land from " + earliest + " to " + latest + " (" + ms + ")";
}

// Both callers ask only when the chip has writes, so "all 0 writes kept" is not printed.
std::string missing_words(const ChipTiming& chip) {
  if (chip.missing() == 0) return "all " + std::to_string(chip.writes) + " writes kept";
  return std::to_string(chip.missing()) + " of " + std::to_string(chip.writes) + " writes missing";
}

std::string length_words(double samples, double frame_period) {
  const double frames = samples / frame_period;
  if (std::abs(frames) < kUnseenShare) return "the PSG lasts as long as the log";
  char words[96];
  std::snprintf(words, sizeof words, "the PSG is %.2f frames (%.3f s) %s than the log", std::abs(frames),
                std::abs(samples) / kSampleRate, frames < 0 ? "shorter" : "longer");
  return words;
}

}  // namespace

std::string chip_timing_words(const TimingFigures& figures, std::size_t chip) {
  const ChipTiming& timing = figures.chips[chip];
  const double period = figures.frame_period;
  if (!std::isfinite(period) || period <= 0.0) return "no frames without a frame rate; " + missing_words(timing);
  const std::string landing = timing.kept > 0 ? landing_range(timing, period) : "no writes in the PSG";
  return landing + "; " + missing_words(timing) + "; " + length_words(figures.length_difference(chip), period);
}

void print_timing(const TimingFigures& figures, bool dual) {
  for (std::size_t chip = 0; chip < (dual ? 2U : 1U); ++chip) {
    std::printf("timing of chip %u: %s\n", static_cast<unsigned>(chip + 1), chip_timing_words(figures, chip).c_str());
  }
}

void print_walk_stop(const ConversionState& state, vgm::WalkStop stop) {
  if (stop.end != vgm::WalkEnd::unknown_opcode) return;
  // A walk stops at an opcode only inside the loaded bytes.
  const unsigned opcode = state.file_bytes[static_cast<std::size_t>(stop.pos)];
  std::printf("unknown opcode %02X at offset %X!\n", opcode, static_cast<unsigned>(stop.pos));
}

void print_write_failure(const std::string& path, int error) {
  std::printf("cannot write %s: %s\n", shown(path).c_str(), std::strerror(error));
}

void print_done() { std::printf("done\n"); }

void print_input_name(const std::string& path) { std::printf("== %s ==\n", shown(path).c_str()); }

void print_summary(unsigned converted, unsigned failed) {
  std::printf("== %u %s converted, %u failed ==\n", converted, files(converted), failed);
}

void print_help(const std::string& options) {
  std::printf(
      "usage: tickdump [OPTION]... [--] PATH...\n"
      "Converts VGM logs of AY-3-8910 music into PSG files, one per chip: song.vgm\n"
      "gives song.psg, or song.1.psg and song.2.psg for two chips, beside it. A .vgz\n"
      "file (gzip) is converted as the VGM file it holds, and a folder as every .vgm\n"
      "and .vgz file below it. The report goes to standard output: the header, the\n"
      "frame rate estimated from the waits, and \"done\"; with several files, each\n"
      "report follows a line with the file's name, and a last line counts the files\n"
      "converted and failed. The status is 0 when every file was converted.\n"
      "\n"
      "A write sounds early or late when the PSG plays it before or after its time\n"
      "in the log. By default frames are cut wait by wait, and writes can drift;\n"
      "--keep-time keeps every write within a frame of its time. The options apply\n"
      "to every file:\n"
      "%s",
      options.c_str());
}

void print_version() { std::printf("tickdump %s\n", TICKDUMP_VERSION); }

void print_out_of_memory() { std::printf("out of memory\n"); }

void print_command_line_error(const std::string& error) { std::printf("%s\n", error.c_str()); }

void print_bad_command_line() { std::printf("cannot read the command line: a path is not valid Unicode\n"); }

bool finish_report() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "tickdump: cannot write the report: %s\n", std::strerror(!flushed && error != 0 ? error : EIO));
  return false;
}
