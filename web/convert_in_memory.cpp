// The converter for the web page: one conversion in memory, from the input's
// bytes and file name to the report, the exit status, the output files (the
// names the command line would give them, and their bytes), and the interval
// histogram with the estimate drawn from it. No file system is touched, and
// every conversion starts from a fresh state.
//
// The input is loaded as the command line loads a file: gzip by its first two
// bytes, whatever its name, with the same limits and the same failure lines.
// The page chooses the mode (keep the log's time or not), the frame rate
// (0: the estimate) and the compact stream as the command line's
// --keep-time, --rate and --compact do. After a conversion it reads the
// timing of both modes at that rate, in the command line's --timing words
// and as a profile of where the writes landed over the log, and each chip's
// loop frame as the slicing marked it. It chooses, as
// --ssg and --clock do, the SSG of an OPN chip in place of the AY-3-8910
// writes and the clock the periods are retuned for; it learns from each
// conversion which OPN chip's SSG the file holds, to offer it, and which
// chip the PSG files are for, to play them on. It reads a typed frame rate
// and a typed clock by --rate's and --clock's own rules.
//
// The report goes to standard output line by line, as on the command line;
// the page collects it there.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/conversion_state.h"
#include "core/option_values.h"
#include "convert/output_formats.h"
#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "convert/report.h"
#include "io/input_memory.h"
#include "output/outputs.h"
#include "psg/retune.h"
#include "slicer/frame_consumer.h"
#include "slicer/timing_figures.h"
#include "estimate/estimator.h"
#include "vgm/header.h"
#include "file_notes.h"
#include "played_chip.h"
#include "vgm/sn76489_source.h"
#include "vgm/ssg.h"
#include "ym/gd3_names.h"

namespace {

constexpr std::size_t kProfileColumns = 480;
// The log is kept for the player only up to this size, so that a large file
// is not held twice in the page.
constexpr std::size_t kLargestLogKept = std::size_t{32} << 20;

// Per mode (0: default slicing, 1: keeping the log's time).
struct ModeTiming {
  TimingFigures figures;
  std::array<std::string, 2> words;  // per chip, as "timing of chip N:" prints them
  LandingProfile profile;
};

// The chip the PSG files are for, as the player plays them, and what says so.
struct PlayedChip {
  ChipKind kind = ChipKind::ay8910;
  bool pin26_low = false;
  ChipOrigin origin = ChipOrigin::unnamed;
};

// What the last conversion left, read by the page through the functions below.
struct Conversion {
  int status = 0;
  double frame_period = 0.0;  // samples: the period the frames were cut at
  double estimate = 0.0;      // samples: the estimate, which a rate asked for replaces
  bool dual = false;
  std::uint32_t clock = 0;      // Hz the outputs play at: the target clock, the SSG's, or the header's AY clock
  std::uint32_t log_clock = 0;  // Hz the log's writes of the chip converted sound at when the music starts
  std::string ssg_chip;         // the OPN chip whose SSG the file holds ("YM2203", ...), or empty
  PlayedChip chip;
  std::string outputs_named_from;  // the input's name, or the .vgm name a gzip .vgz stands for
  std::vector<std::uint8_t> log;   // the VGM file as loaded, for the player to play as logged
  std::vector<ByteArrayOutputs::File> outputs;
  std::vector<std::int32_t> intervals;
  std::vector<std::uint32_t> counts;
  std::array<ModeTiming, 2> modes;
  std::array<std::int32_t, 2> loop_frames{-1, -1};
  std::vector<double> profile_values;  // [mode][chip][lowest, highest][column]
  std::string not_vgm_note;            // what a file that is no VGM log seems to be, and what to do
  std::string walk_note;               // where the walk stopped before the end of the data, or empty
  std::string other_source;            // a log with no AY-3-8910: the chip an option converts, in a sentence
  std::string other_source_option;     // the page's option that converts it, or empty when the page has none
  std::vector<std::string> claimed;    // the outputs the header says the file writes, as the command line claims them
  int sn76489_chips = 0;               // the SN76489s the header declares: 0, 1 or 2
  ym::TagNames names;                  // the GD3 tag's English names, UTF-8; empty without a tag
};

// The outputs earlier files of the page write, and those files' names, as a
// run of the command line claims them: a later file that would write one
// fails with the command line's line.
std::vector<std::pair<std::string, std::string>> earlier_claims;

Conversion last;

void keep_histogram(const IntervalHistogram& histogram) {
  for (const auto& [interval, count] : histogram) {
    last.intervals.push_back(interval);
    last.counts.push_back(count);
  }
}

std::uint32_t ay_clock_of(const ConversionState& state) {
  if (state.header.size() < vgm::kAyClockField + 4) return 0;
  return vgm::read_u32le(state.header, vgm::kAyClockField) & vgm::kClockMask;
}

// The clock the PSG files were written for: the one asked for, else the
// SSG's when the music starts (its periods are retuned to it), else the AY's.
std::uint32_t clock_of(const ConversionState& state) {
  if (state.options.target_clock != 0) return state.options.target_clock;
  if (state.source.kind == &vgm::kSn76489Kind) return vgm::sn_target_clock(state);
  if (state.ssg.kind == OpnKind::none) return ay_clock_of(state);
  const double ssg = vgm::ssg_clock(state.ssg.kind, state.ssg.chip_clock, state.ssg.start_select[0]);
  return static_cast<std::uint32_t>(std::lround(ssg));
}

// The chip a VGM header names (VGM 1.51 on, beside an AY clock): the type at
// 0x78, 0x00-0x04 the AY-3-8910 and its kin, 0x10-0x13 the YM2149 and its
// kin; on those, bit 4 of the flags at 0x79 for pin 26 low (the clock
// halved). An older header, one whose data start before 0x7A, or one without
// an AY-3-8910 names none. The SSG of an OPN chip, when converted, has the
// YM2149's envelope and levels, and no pin 26.
constexpr std::size_t kChipTypeField = 0x78;
constexpr std::size_t kChipFlagsField = 0x79;
constexpr std::uint32_t kFirstVersionWithChipType = 0x151;
constexpr std::uint8_t kPin26LowFlag = 0x10;

PlayedChip chip_of(const ConversionState& state) {
  if (state.ssg.kind != OpnKind::none) return {ChipKind::ym2149, false, ChipOrigin::ssg};
  if (state.source.kind == &vgm::kSn76489Kind) return {ChipKind::ay8910, false, ChipOrigin::sn76489};
  const std::span<const std::uint8_t> file(state.file_bytes);
  if (file.size() <= kChipFlagsField) return {};
  const std::uint64_t data_start = std::uint64_t{vgm::read_u32le(file, vgm::kDataOffsetField)} + vgm::kDataOffsetField;
  if (vgm::read_u32le(file, vgm::kVersionField) < kFirstVersionWithChipType || data_start <= kChipFlagsField ||
      (vgm::read_u32le(file, vgm::kAyClockField) & vgm::kClockMask) == 0) {
    return {};
  }
  const std::uint8_t type = file[kChipTypeField];
  if (type >= 0x10 && type <= 0x13) return {ChipKind::ym2149, (file[kChipFlagsField] & kPin26LowFlag) != 0, ChipOrigin::header};
  if (type <= 0x04) return {ChipKind::ay8910, false, ChipOrigin::header};
  return {};
}

// The OPN chip whose SSG --ssg would convert: looked for as --ssg looks,
// then this conversion's own findings put back.
std::string ssg_chip_of(ConversionState& state) {
  if (state.ssg.kind != OpnKind::none) return vgm::ssg_chip_name(state);
  const SsgSource ssg = state.ssg;
  const bool dual = state.dual;
  const std::string name = select_ssg(state) ? vgm::ssg_chip_name(state) : "";
  state.ssg = ssg;
  state.dual = dual;
  return name;
}

// As the command line claims a file's outputs once its header is read: the
// first of them an earlier file writes fails this one, with the line that
// names both.
bool claims_earlier_output(const ConversionState& state, const std::string& name) {
  const auto names = output_names(state);
  last.claimed.assign(names.begin(), names.end());
  for (const std::string& output : last.claimed) {
    for (const auto& [claimed, earlier] : earlier_claims) {
      if (claimed != output || earlier == name) continue;
      print_same_output(name, output, earlier);
      last.claimed.clear();  // a file that fails so claims nothing
      return true;
    }
  }
  return false;
}

bool page_has_option(std::string_view name);

// The SN76489s a header declares, for the card's choice of them, whatever
// the source converted.
int sn76489_chips_of(const ConversionState& state) {
  const vgm::SnHeader header = vgm::read_sn_header(state);
  if (header.clocks[0] == 0) return 0;
  return header.two_chips ? 2 : 1;
}

// The clock the log's writes of the chip converted sound at: an SN76489's
// own (its writes are made for the target AY's), else the source's.
std::uint32_t log_clock_of(ConversionState& state) {
  if (state.header.size() < vgm::kHeaderSize) return 0;
  if (state.source.kind == &vgm::kSn76489Kind) return vgm::read_sn_header(state).clocks[0];
  return static_cast<std::uint32_t>(std::lround(retune_clocks(state).source));
}

// A log with no AY-3-8910 whose header names a chip an option converts, as
// the report's hint line says: the sentence for the card, and the page's
// option for it when the page has one.
void find_other_source(const ConversionState& state) {
  if (state.ssg.kind != OpnKind::none || state.source.kind == &vgm::kSn76489Kind || state.ay_clock != 0) return;
  if (!last.ssg_chip.empty()) {
    last.other_source = ssg_source_sentence(last.ssg_chip);
    last.other_source_option = "ssg";
  } else if (vgm::read_sn_header(state).clocks[0] != 0) {
    last.other_source = sn76489_source_sentence();
    last.other_source_option = "sn76489";
  }
  if (!page_has_option(last.other_source_option)) last.other_source_option.clear();
}

// The frame each chip's loop mark went to: the player loops there, whatever
// writes the frames hold.
class LoopFinder final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (record.loop && loop_frames[chip] < 0) loop_frames[chip] = record.frame;
  }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> /*writes*/) override {}

  std::array<std::int32_t, 2> loop_frames{-1, -1};
};

void find_loop_frames(const ConversionState& state) {
  LoopFinder finder;
  slice_frames(state, finder);
  last.loop_frames = finder.loop_frames;
}

// Both modes measured at the conversion's frame period; the log's length
// (the same in both) comes from the first walk, the profile's from the second.
void measure_both_modes(ConversionState& state) {
  const SlicingMode mode_asked = state.options.mode;
  state.options.mode = SlicingMode::wait_by_wait;
  const std::uint64_t log_samples = measure_timing(state).log_samples;
  for (std::size_t mode = 0; mode < kModes.size(); ++mode) {
    state.options.mode = kModes[mode].mode;
    record_first_tick(state);
    ModeTiming& timing = last.modes[mode];
    timing.profile.log_samples = log_samples;
    timing.profile.columns = kProfileColumns;
    timing.figures = measure_timing(state, timing.profile);
    for (std::size_t chip = 0; chip < 2; ++chip) timing.words[chip] = chip_timing_words(timing.figures, chip);
    for (std::size_t chip = 0; chip < 2; ++chip) {
      const auto& lowest = timing.profile.lowest[chip];
      const auto& highest = timing.profile.highest[chip];
      last.profile_values.insert(last.profile_values.end(), lowest.begin(), lowest.end());
      last.profile_values.insert(last.profile_values.end(), highest.begin(), highest.end());
    }
  }
  state.options.mode = mode_asked;
}

int convert(std::span<const std::uint8_t> file, const std::string& name, const ConversionOptions& options) {
  ConversionState state;
  state.options = options;
  const double rate = options.frame_rate;
  const LoadResult loaded = load_input_bytes(file, state.file_bytes);
  if (loaded.status != LoadStatus::loaded) {
    print_load_failure(name, loaded);
    return 1;
  }
  if (loaded.trailing_garbage) print_trailing_garbage();
  last.outputs_named_from = name_for_outputs(name, loaded.gzip);
  // A file of a dropped folder comes with its path in the folder, named as
  // the command line names a file it found in a folder; a file's own name
  // holds no '/', and the rule names it as the command line names a file given.
  build_output_names_in_folder(state, last.outputs_named_from);
  if (!read_header(state)) {
    last.not_vgm_note = not_vgm_note(state.file_bytes, loaded.gzip);
  } else if (claims_earlier_output(state, name)) {
    return 1;
  }
  IntervalHistogram histogram;
  ByteArrayOutputs outputs;
  const int status = convert_loaded(state, outputs, histogram);
  keep_histogram(histogram);
  last.frame_period = state.frame_period;
  last.clock = clock_of(state);
  last.log_clock = log_clock_of(state);
  if (state.header.size() >= vgm::kHeaderSize) last.sn76489_chips = sn76489_chips_of(state);
  last.names = ym::tag_names(state.file_bytes).value_or(ym::TagNames{});
  last.chip = chip_of(state);
  last.estimate = state.frame_period;
  if (rate > 0.0) {
    estimate_frame_period(state, histogram);
    last.estimate = state.frame_period;
    state.frame_period = last.frame_period;
  }
  last.dual = state.dual;
  last.outputs = outputs.take();
  if (status == 0) {
    last.ssg_chip = ssg_chip_of(state);
    find_other_source(state);
    IntervalHistogram walked;
    last.walk_note = walk_stop_note(state, collect_intervals(state, walked));
    find_loop_frames(state);
    measure_both_modes(state);
    if (state.file_bytes.size() <= kLargestLogKept) last.log.assign(state.file_bytes.begin(), state.file_bytes.end());
  }
  return status;
}

// A file too large for memory ends as on the command line. In 32-bit memory a
// vector of 2 GiB or more cannot even be asked for: std::length_error there
// stands for the std::bad_alloc a larger memory would give.
int convert_guarded(std::span<const std::uint8_t> file, const std::string& name, const ConversionOptions& options) {
  try {
    return convert(file, name, options);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  last = Conversion{};
  print_out_of_memory();
  return 1;
}

// A rate --rate would take, or 0 for the estimate.
bool valid_rate(double rate) { return rate == 0.0 || is_rate_in_range(rate); }

// A clock --clock would take, or 0 for the file's own.
bool valid_clock(double clock) { return clock == 0.0 || (clock >= 1.0 && clock <= kHighestClock && clock == std::floor(clock)); }

// The options of the next conversion, as the page names its settings, each
// a number (a flag is 1 or 0); checked when the conversion starts.
struct PageOptions {
  double keep_time = 0.0;
  double rate = 0.0;  // Hz to slice at; 0: the estimate
  double ssg = 0.0;
  double clock = 0.0;  // Hz to retune the periods for; 0: the file's own
  double compact = 0.0;
  double sn76489 = 0.0;           // --sn76489
  double sn_noise_own_chip = 0.0; // with sn76489: --sn-noise=own-chip
  double format = 0.0;            // the place of --format's name in output_format_names()
};

struct PageOption {
  std::string_view name;
  double PageOptions::*field;
};

constexpr std::array<PageOption, 8> kPageOptions{{
    {"keepTime", &PageOptions::keep_time},  // --keep-time
    {"rate", &PageOptions::rate},           // --rate
    {"ssg", &PageOptions::ssg},             // --ssg
    {"clock", &PageOptions::clock},         // --clock
    {"compact", &PageOptions::compact},     // --compact
    {"sn76489", &PageOptions::sn76489},     // --sn76489
    {"snNoiseOwnChip", &PageOptions::sn_noise_own_chip},  // --sn-noise=own-chip
    {"format", &PageOptions::format},       // --format
}};

PageOptions next_options;

bool page_has_option(std::string_view name) {
  return std::any_of(kPageOptions.begin(), kPageOptions.end(), [&](const PageOption& option) { return option.name == name; });
}

// What the command line refuses to combine: one source at a time, and the
// compact stream only in PSG files; and a format it has.
bool valid_combination(const PageOptions& page) {
  const std::size_t formats = output_format_names().size();
  if (!(page.format >= 0.0 && page.format < static_cast<double>(formats) && page.format == std::floor(page.format))) {
    return false;
  }
  if (page.sn76489 != 0.0 && page.ssg != 0.0) return false;
  return page.compact == 0.0 || page.format == 0.0;
}

ConversionOptions conversion_options(const PageOptions& page) {
  ConversionOptions options;
  options.mode = page.keep_time != 0.0 ? SlicingMode::keep_time : SlicingMode::wait_by_wait;
  options.frame_rate = page.rate;
  options.ssg = page.ssg != 0.0;
  options.target_clock = static_cast<std::uint32_t>(page.clock);
  options.psg_encoding = page.compact != 0.0 ? PsgEncoding::compact : PsgEncoding::plain;
  options.sn76489 = page.sn76489 != 0.0;
  options.sn_noise_own_chip = options.sn76489 && page.sn_noise_own_chip != 0.0;
  options.output_format = output_format_names().at(static_cast<std::size_t>(page.format));
  return options;
}

}  // namespace

extern "C" {

// The options of the next conversion, one by one: td_options_reset, then
// td_option with each option's name (size bytes of UTF-8) and value, as the
// page's settings name them: keepTime, ssg, compact, sn76489 and
// snNoiseOwnChip 1 or 0 (--keep-time, --ssg, --compact, --sn76489,
// --sn-noise=own-chip), rate the Hz to slice at or 0 for the estimate
// (--rate), clock the Hz to retune the periods for or 0 for the file's own
// (--clock), format the place of --format's name among the facts' formats.
// td_option gives 0 for a name it does not know.
void td_options_reset() { next_options = PageOptions{}; }

int td_option(const char* name, std::size_t size, double value) {
  for (const PageOption& option : kPageOptions) {
    if (option.name != std::string_view(name, size)) continue;
    next_options.*option.field = value;
    return 1;
  }
  return 0;
}

// Converts with the options set. Returns the exit status, or -1 for a rate
// --rate or a clock --clock refuses, or options the command line refuses together.
int td_convert(const std::uint8_t* data, std::size_t size, const char* name) {
  last = Conversion{};
  if (!valid_rate(next_options.rate) || !valid_clock(next_options.clock) || !valid_combination(next_options)) {
    return last.status = -1;
  }
  last.status = convert_guarded({data, size}, name, conversion_options(next_options));
  std::fflush(stdout);
  return last.status;
}

// A frame rate typed on the page (size bytes of UTF-8) as --rate reads it;
// 0 when --rate refuses it.
double td_rate_of(const char* text, std::size_t size) { return parse_rate({text, size}).value_or(0.0); }

// A chip clock typed on the page (size bytes of UTF-8) as --clock reads it;
// 0 when --clock refuses it.
std::uint32_t td_clock_of(const char* text, std::size_t size) { return parse_clock({text, size}).value_or(0); }

// What --rate and --clock take, in the words of the line for a refused value.
const char* td_rate_values() { return kRateValues; }
const char* td_clock_values() { return kClockValues; }

// For an input the page could not even copy into memory: the line the
// converter prints when it runs out.
void td_report_out_of_memory() {
  print_out_of_memory();
  std::fflush(stdout);
}

double td_frame_period() { return last.frame_period; }
std::uint32_t td_clock() { return last.clock; }
std::uint32_t td_log_clock() { return last.log_clock; }
// The OPN chip whose SSG the file holds, as --ssg names it, or "".
const char* td_ssg_chip() { return last.ssg_chip.c_str(); }
// The SN76489s the header declares: 0, 1 or 2.
int td_sn76489_chips() { return last.sn76489_chips; }
// The GD3 tag's English title, game, system and author (UTF-8), "" without a tag.
const char* td_song_title() { return last.names.title.c_str(); }
const char* td_song_game() { return last.names.game.c_str(); }
const char* td_song_system() { return last.names.system.c_str(); }
const char* td_song_author() { return last.names.author.c_str(); }
// The chip the PSG files are for: 0 the AY-3-8910, 1 the YM2149; its pin 26
// low; named by nothing (0), the header (1), or as the SSG of an OPN chip (2).
int td_chip_kind() { return static_cast<int>(last.chip.kind); }
int td_chip_pin26_low() { return last.chip.pin26_low ? 1 : 0; }
int td_chip_origin() { return static_cast<int>(last.chip.origin); }
const char* td_outputs_named_from() { return last.outputs_named_from.c_str(); }
double td_estimate() { return last.estimate; }
// The VGM file as loaded (inflated), when it was kept for the player; size 0 when not.
const std::uint8_t* td_log() { return last.log.data(); }
std::size_t td_log_size() { return last.log.size(); }
int td_dual() { return last.dual ? 1 : 0; }
std::size_t td_output_count() { return last.outputs.size(); }
const char* td_output_name(std::size_t i) { return last.outputs.at(i).name.c_str(); }
const std::uint8_t* td_output_data(std::size_t i) { return last.outputs.at(i).bytes.data(); }
std::size_t td_output_size(std::size_t i) { return last.outputs.at(i).bytes.size(); }
std::size_t td_histogram_size() { return last.intervals.size(); }
const std::int32_t* td_histogram_intervals() { return last.intervals.data(); }
const std::uint32_t* td_histogram_counts() { return last.counts.data(); }
std::int32_t td_loop_frame(std::size_t chip) { return last.loop_frames.at(chip); }

// The timing of a mode (0: default, 1: keeping the log's time) for a chip.
const char* td_timing_words(std::size_t mode, std::size_t chip) { return last.modes.at(mode).words.at(chip).c_str(); }
double td_timing_earliest(std::size_t mode, std::size_t chip) { return last.modes.at(mode).figures.chips.at(chip).earliest; }
double td_timing_latest(std::size_t mode, std::size_t chip) { return last.modes.at(mode).figures.chips.at(chip).latest; }
double td_timing_missing(std::size_t mode, std::size_t chip) {
  return static_cast<double>(last.modes.at(mode).figures.chips.at(chip).missing());
}
double td_timing_length_difference(std::size_t mode, std::size_t chip) {
  return last.modes.at(mode).figures.length_difference(chip);
}
double td_log_samples() { return static_cast<double>(last.modes[0].figures.log_samples); }

// The landing profiles: per mode, per chip, the lowest then the highest
// landing (samples) of each column, NaN where no write was logged.
std::size_t td_profile_columns() { return last.profile_values.empty() ? 0 : kProfileColumns; }
const double* td_profile() { return last.profile_values.data(); }

// Sentences for the file's card: what a file that is no VGM log seems to
// be; where the walk stopped before the end of the log's data; the chip a
// log with no AY-3-8910 holds, and the page's option that converts it (""
// when the page has none yet). Each "" when it does not apply.
const char* td_not_vgm_note() { return last.not_vgm_note.c_str(); }
const char* td_walk_note() { return last.walk_note.c_str(); }
const char* td_other_source() { return last.other_source.c_str(); }
const char* td_other_source_option() { return last.other_source_option.c_str(); }

// The outputs the page's earlier files write: td_claims_reset, then
// td_claim for each output with the file that writes it (UTF-8, ending in
// a zero byte). After a conversion, the outputs it claimed, by index.
void td_claims_reset() { earlier_claims.clear(); }
void td_claim(const char* output, const char* earlier) { earlier_claims.emplace_back(output, earlier); }
std::size_t td_claimed_count() { return last.claimed.size(); }
const char* td_claimed_name(std::size_t i) { return last.claimed.at(i).c_str(); }

void td_release() { last = Conversion{}; }

}  // extern "C"
