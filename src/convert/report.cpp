#include "convert/report.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "core/sample_rate.h"
#include "convert/escaped_path.h"
#include "convert/report_output.h"
#include "vgm/header.h"
#include "vgm/sn76489_source.h"
#include "vgm/ssg.h"

namespace {

// 0 / 0 gives a NaN whose sign the hardware chooses: negative on x86, which
// glibc prints "-nan", positive in WebAssembly. Every NaN is reported with the
// sign bit set, so that the line reads the same wherever the C library prints
// the sign.
double as_reported(double value) {
  return std::isnan(value) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0) : value;
}

std::string shown(const std::string& path) { return escaped_path(path); }

// What is wrong with a file that could not be loaded, in the order of LoadStatus.
constexpr std::array<const char*, 10> kLoadFailures{
    "loaded",
    "cannot open",
    "cannot read",
    "truncated gzip data",
    "not a valid gzip header",
    "corrupt deflate data",
    "gzip data fails its CRC check",
    "gzip data fails its length check",
    "not a regular file",
    "larger than 4 GiB, more than a VGM file can hold",
};
static_assert(kLoadFailures.size() == static_cast<std::size_t>(LoadStatus::too_large) + 1);

const char* files(unsigned count) { return count == 1 ? "file" : "files"; }

}  // namespace

void print_load_failure(const std::string& path, const LoadResult& result) {
  const char* what = result.status == LoadStatus::cannot_open ? "open" : "read";
  const bool system_error = result.status == LoadStatus::cannot_open || result.status == LoadStatus::cannot_read;
  const char* reason = system_error ? std::strerror(result.error) : kLoadFailures[static_cast<std::size_t>(result.status)];
  say("cannot %s %s: %s\n", what, shown(path).c_str(), reason);
}

void print_folder_failure(const std::string& path, const std::error_code& error) {
  say("cannot read %s: %s\n", shown(path).c_str(), error.message().c_str());
}

void print_skipped(const SkippedEntries& skipped) {
  // Named in the order of SkippedKind, one and many.
  constexpr std::array<std::pair<const char*, const char*>, kSkippedKinds> kKinds{{
      {"FIFO", "FIFOs"},
      {"device", "devices"},
      {"socket", "sockets"},
      {"link to a folder", "links to folders"},
      {"folder listed already", "folders listed already"},
      {"other entry", "other entries"},
  }};
  std::string counts;
  for (std::size_t kind = 0; kind < kSkippedKinds; ++kind) {
    const unsigned count = skipped.counts[kind];
    if (count == 0) continue;
    if (!counts.empty()) counts += ", ";
    counts += std::to_string(count) + " " + (count == 1 ? kKinds[kind].first : kKinds[kind].second);
  }
  say("skipped in %s: %s\n", shown(skipped.folder).c_str(), counts.c_str());
}

void print_trailing_garbage() { say("warning: trailing garbage ignored after the gzip data\n"); }

void print_same_output(const std::string& path, const std::string& output, const std::string& earlier) {
  say("cannot convert %s: its output %s is written from %s in this run\n", shown(path).c_str(), shown(output).c_str(),
      shown(earlier).c_str());
}

void print_output_is_input(const std::string& path, const std::string& output) {
  say("cannot convert %s: its output %s is an input of this run\n", shown(path).c_str(), shown(output).c_str());
}

// Kept as it is on purpose, spelling and all: the program has always printed it, and scripts match on it.
void print_not_vgm() { say("not a vaild VGM file!\n"); }

namespace {

// A clock in Hz: whole, or with the half an SSG's divider may leave.
std::string clock_text(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, hz == std::floor(hz) ? "%.0f" : "%.1f", hz);
  return text;
}

// The AY-3-8910's clock field as the header holds it, its flag bits included.
std::uint32_t ay_clock_field(const ConversionState& state) {
  return vgm::header_field(state, vgm::kAyClockField, vgm::kFirstVersionWithAy);
}

// The AY-3-8910's clock in Hz: the field without its flag bits.
std::int32_t ay_clock_hz(const ConversionState& state) {
  return static_cast<std::int32_t>(ay_clock_field(state) & vgm::kClockMask);
}

// The clock of the second SSG as the music starts, from its own prescaler.
double second_ssg_start_clock(const ConversionState& state) {
  return vgm::ssg_clock(state.ssg.kind, state.ssg.chip_clock, state.ssg.start_select[1]);
}

// The OPN chips of the header other than the one converted, as "YM2608, YM2610".
std::string other_opn_chips(const ConversionState& state) {
  constexpr std::array<std::pair<OpnKind, const char*>, 3> kNames{
      {{OpnKind::ym2203, "YM2203"}, {OpnKind::ym2608, "YM2608"}, {OpnKind::ym2610, "YM2610"}}};
  const unsigned declared = vgm::declared_opn_chips(state);
  std::string others;
  for (const auto& [kind, name] : kNames) {
    if (kind == state.ssg.kind || (declared & 1U << static_cast<unsigned>(kind)) == 0) continue;
    others += (others.empty() ? "" : ", ") + std::string(name);
  }
  return others;
}

// "VGM 1.51 file found": the version field is BCD-coded, 0x151 for 1.51.
void print_version_found(const ConversionState& state) {
  const std::uint32_t version = vgm::read_u32le(state.header, vgm::kVersionField);
  say("VGM %X.%02X file found\n", (version >> 8U) & 0xFFU, version & 0xFFU);
}

// In place of the AY-3-8910's clock lines: the chip whose SSG is converted,
// its clock as an AY-3-8910 needs it when the music starts, and the OPN
// chips left out.
void print_ssg_clock(const ConversionState& state) {
  const RetuneClocks clocks = retune_clocks(state);
  say("SSG of the %s (chip clock %u Hz): AY-3-8910 clock = %s Hz\n", vgm::ssg_chip_name(state), state.ssg.chip_clock,
      clock_text(clocks.source).c_str());
  if (state.ssg.several_kinds) say("left out, one OPN chip converted: %s\n", other_opn_chips(state).c_str());
}

// The words that name the option converting a chip, shared by the hint
// lines and the sentences the web page shows.
constexpr const char* kSsgConverts = "--ssg converts its SSG";
constexpr const char* kSn76489Converts = "--sn76489 converts its SN76489";

bool converts_sn76489(const ConversionState& state) { return state.source.kind == &vgm::kSn76489Kind; }

// In place of the AY-3-8910's clock lines: the SN76489's clocks, the AY's
// its periods are made for, and where its noise goes.
void print_sn76489_clocks(const ConversionState& state) {
  const vgm::SnHeader header = vgm::read_sn_header(state);
  say("SN76489 clock = %u Hz: periods made for an AY-3-8910 clock of %u Hz\n", header.clocks[0],
      vgm::sn_target_clock(state));
  if (header.two_chips) say("second SN76489 clock = %u Hz\n", header.clocks[1]);
  if (state.options.sn_noise_own_chip) {
    say("SN76489 noise on channel A of a second AY-3-8910, in the second PSG file\n");
  } else {
    say("SN76489 noise on tone 2's channel C, at the louder of the two levels when both sound\n");
  }
}

// A log with no AY-3-8910 may hold a chip an option converts.
void print_other_sources(const ConversionState& state) {
  if (vgm::read_sn_header(state).clocks[0] != 0) {  // with --sn76489 it would be the source
    say("SN76489 clock in the header: %s\n", kSn76489Converts);
  }
  if (!state.options.ssg && vgm::declared_opn_chips(state) != 0) {
    say("YM2203, YM2608 or YM2610 clock in the header: %s\n", kSsgConverts);
  }
}

void print_ay_clock(const ConversionState& state) {
  if (state.options.ssg) say("no SSG: no YM2203, YM2608 or YM2610 clock in the header; the AY-3-8910 is converted\n");
  if (state.options.sn76489) say("no SN76489: no SN76489 clock in the header; the AY-3-8910 is converted\n");
  if (ay_clock_field(state) == 0) {
    say("warning: AY-3-8910 clock is 0 Hz!\n");
    print_other_sources(state);
  }
  say("AY-3-8910 clock = %d Hz\n", ay_clock_hz(state));
}

}  // namespace

void print_header_report(const ConversionState& state) {
  print_version_found(state);
  say("frame rate = %d Hz\n", static_cast<std::int32_t>(vgm::header_field(state, vgm::kRateField, vgm::kFirstVersionWithRate)));
  if (state.ssg.kind != OpnKind::none) {
    print_ssg_clock(state);
  } else if (converts_sn76489(state)) {
    print_sn76489_clocks(state);
  } else {
    print_ay_clock(state);
  }
  say("Chip mode: %s\n", state.dual ? "dual" : "single");
}

namespace {

const char* frames(std::uint64_t count) { return count == 1 ? "frame" : "frames"; }

// What the AY could not play as the SN76489 did, counted by the slicing walk.
void print_sn76489_approximations(const ConversionState& state) {
  const auto& counts = state.source.approximations;
  const auto shown = [&](vgm::SnCount count) { return static_cast<unsigned long long>(counts[count]); };
  say("clamped to the AY's registers: tone periods in %llu %s, noise periods in %llu %s\n",
      shown(vgm::kToneClampFrames), frames(counts[vgm::kToneClampFrames]), shown(vgm::kNoiseClampFrames),
      frames(counts[vgm::kNoiseClampFrames]));
  if (!state.options.sn_noise_own_chip) {
    say("tone 2 and the noise sounded together on channel C in %llu %s\n", shown(vgm::kTone2WithNoiseFrames),
        frames(counts[vgm::kTone2WithNoiseFrames]));
  }
  say("periodic noise played as a tone: %llu %s\n", shown(vgm::kPeriodicNotes),
      counts[vgm::kPeriodicNotes] == 1 ? "note" : "notes");
  if (counts[vgm::kUndeclaredWrites] != 0) {
    say("left out: %llu %s to a second SN76489 that the header does not declare\n", shown(vgm::kUndeclaredWrites),
        counts[vgm::kUndeclaredWrites] == 1 ? "write" : "writes");
  }
}

}  // namespace

void print_retuning(const ConversionState& state, const RetuneCounts& counts) {
  if (converts_sn76489(state)) {
    print_sn76489_approximations(state);
    return;
  }
  const RetuneClocks clocks = retune_clocks(state);
  const std::string target = clock_text(clocks.target);
  if (counts.clock_changes != 0) {
    say("SSG prescaler changed %u %s during the music: the periods after each change retuned to %s Hz\n",
        counts.clock_changes, counts.clock_changes == 1 ? "time" : "times", target.c_str());
  }
  if (state.ssg.kind != OpnKind::none && state.dual && state.options.target_clock == 0) {
    const double second = second_ssg_start_clock(state);
    if (second != clocks.target) {
      say("the second SSG starts at %s Hz: its periods retuned to %s Hz\n", clock_text(second).c_str(),
          target.c_str());
    }
  }
  if (state.options.target_clock == 0) return;
  if (clocks.source == 0.0) {
    say("warning: periods kept: the source clock is 0 Hz\n");
  } else if (clocks.source == clocks.target) {
    say("periods kept: the target clock is the source clock, %s Hz\n", target.c_str());
  } else if (counts.clamped == 0) {
    say("periods retuned from %s Hz to %s Hz\n", clock_text(clocks.source).c_str(), target.c_str());
  } else {
    say("periods retuned from %s Hz to %s Hz, %u clamped to the register's range\n",
        clock_text(clocks.source).c_str(), target.c_str(), counts.clamped);
  }
}

namespace {

// Frames a second for a period in samples.
double frames_per_second(double frame_period) { return kVgmSampleRate / frame_period; }

}  // namespace

void print_estimate(double frame_period) {
  say("estimated frame rate = %.1lf samples [%.3lf Hz]\n", as_reported(frame_period),
      as_reported(frames_per_second(frame_period)));
}

void print_rate_used(double frame_period) {
  say("frame rate used = %.1lf samples [%.3lf Hz], as --rate asks\n", frame_period, frames_per_second(frame_period));
}

namespace {

// Offsets below this share of a frame read as none: they print as 0.00.
constexpr double kUnseenShare = 0.005;

double milliseconds(double samples) { return samples * 1000.0 / kVgmSampleRate; }

double seconds(double samples) { return samples / kVgmSampleRate; }

// "on time", or "0.25 frames early" / "1.50 frames late".
std::string landing_words(double samples, double frame_period) {
  const double frames = samples / frame_period;
  if (std::abs(frames) < kUnseenShare) return "on time";
  char words[64];
  std::snprintf(words, sizeof words, "%.2f frames %s", std::abs(frames), frames < 0 ? "early" : "late");
  return words;
}

// Milliseconds with their sign, to a tenth: what rounds to nothing has no
// sign to show, and reads +0.0 rather than -0.0.
std::string signed_milliseconds(double samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", milliseconds(samples));
  return std::string_view(text) == "-0.0" ? "+0.0" : text;
}

std::string landing_range(const ChipTiming& chip, double frame_period) {
  const std::string earliest = landing_words(chip.earliest, frame_period);
  const std::string latest = landing_words(chip.latest, frame_period);
  const std::string ms = signed_milliseconds(chip.earliest) + " to " + signed_milliseconds(chip.latest) + " ms";
  if (earliest == "on time" && latest == earliest) return "writes land on time";
  if (earliest == latest) return "writes land " + earliest + " (" + ms + ")";
  return "writes land from " + earliest + " to " + latest + " (" + ms + ")";
}

std::string missing_words(const ChipTiming& chip) {
  if (chip.missing() == 0) return "all " + std::to_string(chip.writes) + " writes kept";
  return std::to_string(chip.missing()) + " of " + std::to_string(chip.writes) + " writes missing";
}

std::string length_words(double samples, double frame_period) {
  const double frames = samples / frame_period;
  if (std::abs(frames) < kUnseenShare) return "the PSG lasts as long as the log";
  char words[96];
  std::snprintf(words, sizeof words, "the PSG is %.2f frames (%.3f s) %s than the log", std::abs(frames),
                seconds(std::abs(samples)), frames < 0 ? "shorter" : "longer");
  return words;
}

}  // namespace

std::string chip_timing_words(const TimingFigures& figures, std::size_t chip) {
  const ChipTiming& timing = figures.chips[chip];
  const double period = figures.frame_period;
  if (!std::isfinite(period) || period <= 0.0) {
    return "no frames without a frame rate" + (timing.writes > 0 ? "; " + missing_words(timing) : std::string());
  }
  const std::string length = length_words(figures.length_difference(chip), period);
  if (timing.writes == 0) return "no writes; " + length;
  const std::string landing = timing.kept > 0 ? landing_range(timing, period) : "no writes in the PSG";
  return landing + "; " + missing_words(timing) + "; " + length;
}

void print_timing(const TimingFigures& figures, bool dual) {
  for (std::size_t chip = 0; chip < (dual ? 2U : 1U); ++chip) {
    say("timing of chip %u: %s\n", static_cast<unsigned>(chip + 1), chip_timing_words(figures, chip).c_str());
  }
}

void print_walk_stop(const ConversionState& state, vgm::WalkStop stop) {
  if (stop.end != vgm::WalkEnd::unknown_opcode) return;
  // A walk stops at an opcode only inside the loaded bytes.
  const unsigned opcode = state.file_bytes[static_cast<std::size_t>(stop.pos)];
  say("unknown opcode %02X at offset %X!\n", opcode, static_cast<unsigned>(stop.pos));
}

void print_write_failure(const std::string& path, int error) {
  say("cannot write %s: %s\n", shown(path).c_str(), std::strerror(error));
}

void print_compact_size(const std::string& path, std::uint64_t written, std::uint64_t plain) {
  say("compact: %s holds %llu bytes, %.1f%% of the plain stream's %llu\n", shown(path).c_str(),
      static_cast<unsigned long long>(written), 100.0 * static_cast<double>(written) / static_cast<double>(plain),
      static_cast<unsigned long long>(plain));
}

void print_source_refusal(const char* line) { say("%s\n", line); }
void print_format_note(const std::string& note) { say("%s\n", note.c_str()); }

void print_done() { say("done\n"); }

void print_input_name(const std::string& path) { say("== %s ==\n", shown(path).c_str()); }

void print_summary(unsigned converted, unsigned failed, unsigned ssg_only) {
  say("== %u %s converted, %u failed ==\n", converted, files(converted), failed);
  if (ssg_only != 0) {
    say("== %u %s no AY-3-8910 writes but the SSG of a YM2203, YM2608 or YM2610: --ssg converts %s ==\n",
        ssg_only, ssg_only == 1 ? "file holds" : "files hold", ssg_only == 1 ? "it" : "them");
  }
}

void print_out_of_memory() { say("out of memory\n"); }

void print_command_line_error(const std::string& error) { say("%s\n", error.c_str()); }

void print_bad_command_line() { say("cannot read the command line: a path is not valid Unicode\n"); }

std::string ssg_source_sentence(std::string_view opn_chip) {
  return "This log has no AY-3-8910; it has a " + std::string(opn_chip) + ", whose SSG is an AY-3-8910 in all but its clock: " +
         kSsgConverts + ".";
}

std::string sn76489_source_sentence() {
  return std::string("This log has no AY-3-8910; it has an SN76489: ") + kSn76489Converts + ".";
}
