/*
 * Turns the program's arguments into one CommandLine, and prints the option list for --help, both
 * driven by the table kOptions. CLI11 only splits the arguments: it stores each value as text, and
 * the setter of the option's row checks it and writes it into the result. Flags are applied first,
 * then values, and only then are combinations checked, since those checks read what the setters
 * left behind. The first error found is the one returned, and a result with an error carries no
 * paths or options.
 */
#include "driver/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/option_values.h"
#include "convert/escaped_path.h"
#include "convert/output_formats.h"

namespace {

// Sets what an option asks for from its value (empty for a flag); false when
// the value is not allowed.
using Setter = bool (*)(const std::string& value, CommandLine& line);

// One row per option: its names, as CLI11 takes them, the name of its value
// (nullptr for a flag), the text --help shows, and the values allowed, which
// the line for a bad value names.
struct OptionRow {
  // Separated by commas with the long name last, which long_name relies on.
  const char* names;
  // Also decides how the row is handled: nullptr registers a flag, whose setter runs with "" in
  // the first pass; otherwise the text is stored and set in the second.
  const char* value;
  const char* help;
  // Must not be nullptr in a row with a value, since bad_value_line appends it to a string.
  const char* allowed;
  Setter set;
};

// 0 is below the slowest rate and so refused, which keeps frame_rate's 0, meaning the estimate,
// out of reach of the command line: --rate=0 is an error, not a request for the default.
bool set_rate(const std::string& value, CommandLine& line) {
  const std::optional<double> rate = parse_rate(value);
  if (rate) line.options.frame_rate = *rate;
  return rate.has_value();
}

// 0 and 65 are refused, and so is a number too large for unsigned, which parse_jobs fails to read
// rather than wraps.
bool set_jobs(const std::string& value, CommandLine& line) {
  const std::optional<unsigned> jobs = parse_jobs(value);
  if (jobs) line.jobs = *jobs;
  return jobs.has_value();
}

bool set_keep_time(const std::string& /*value*/, CommandLine& line) {
  line.options.mode = SlicingMode::keep_time;
  return true;
}

bool set_ssg(const std::string& /*value*/, CommandLine& line) {
  line.options.ssg = true;
  return true;
}

bool set_sn76489(const std::string& /*value*/, CommandLine& line) {
  line.options.sn76489 = true;
  return true;
}

// Any word but own-chip leaves the noise on tone 2, even a refused one; that does no harm, because
// a refused value makes parse_command_line return without these options.
bool set_sn_noise(const std::string& value, CommandLine& line) {
  line.options.sn_noise_own_chip = value == "own-chip";
  return value == "own-chip" || value == "tone2";
}

// As with the rate, 0 cannot be asked for: in target_clock it means that the periods are kept as
// written.
bool set_clock(const std::string& value, CommandLine& line) {
  const std::optional<std::uint32_t> clock = parse_clock(value);
  if (clock) line.options.target_clock = *clock;
  return clock.has_value();
}

// Whether the output format allows this is left to mode_error: flags are applied before values, so
// --format is not known yet here.
bool set_compact(const std::string& /*value*/, CommandLine& line) {
  line.options.psg_encoding = PsgEncoding::compact;
  return true;
}

bool set_format(const std::string& value, CommandLine& line) {
  // output_format is a view, so it must not point into value, which belongs to an array that ends
  // with parse_command_line. An empty result stands for a name that is not known.
  line.options.output_format = output_format_name(value);
  return !line.options.output_format.empty();
}

bool set_timing(const std::string& /*value*/, CommandLine& line) {
  line.options.timing = true;
  return true;
}

bool set_to_vgm(const std::string& /*value*/, CommandLine& line) {
  line.to_vgm.asked = true;
  return true;
}

// Does not look at to_vgm.asked, because --to-vgm may come later on the line; mode_error refuses
// the flag once all are applied.
bool set_ym2149(const std::string& /*value*/, CommandLine& line) {
  line.to_vgm.ym2149 = true;
  return true;
}

bool set_force(const std::string& /*value*/, CommandLine& line) {
  line.to_vgm.force = true;
  return true;
}

// --help and --version: the first of them given wins.
bool set_help(const std::string& /*value*/, CommandLine& line) {
  // Replaces only usage, so after --version this changes nothing; set_version mirrors it.
  if (line.action == CommandLine::Action::usage) line.action = CommandLine::Action::help;
  return true;
}

bool set_version(const std::string& /*value*/, CommandLine& line) {
  if (line.action == CommandLine::Action::usage) line.action = CommandLine::Action::version;
  return true;
}

// A row's index is also its index in the values and options arrays of parse_command_line. The
// order of the rows is the order of the help text, and decides which of several errors is
// reported.
constexpr std::array<OptionRow, 15> kOptions{{
    {"--keep-time", nullptr,
     "Cut the frames by the log's own time: every write lands less than a\n"
     "frame from its time in the log, however long the music, the writes\n"
     "after the last wait are kept, and the PSG lasts as long as the log. In\n"
     "a looping log each pass lasts as long as the log's loop, to half a\n"
     "frame: the writes of the frames past the PSG's last, the log's last\n"
     "writes among them, go into it, up to 2.5 frames early. Without it,\n"
     "frames are cut wait by wait, and each wait's rounding can add up.",
     nullptr, set_keep_time},
    {"--rate", "HZ",
     "Cut frames of 44100 / HZ samples (a decimal, such as 50 or 48.828) in\n"
     "place of the estimated rate; the report shows both.",
     kRateValues, set_rate},
    {"--timing", nullptr,
     "Report, for each chip, how early and how late its writes sound in the\n"
     "PSG against their time in the log, how many are missing, and how much\n"
     "shorter or longer the PSG lasts than the log.",
     nullptr, set_timing},
    {"--ssg", nullptr,
     "Convert the SSG of the file's YM2203, YM2608 or YM2610 (the first of\n"
     "them the header declares) in place of its AY-3-8910 writes; the report\n"
     "gives the clock an AY-3-8910 needs to play it at the same pitch.",
     nullptr, set_ssg},
    {"--sn76489", nullptr,
     "Convert the file's SN76489 (Master System, Game Gear, BBC Micro, ...)\n"
     "in place of its AY-3-8910 writes, for an AY-3-8910 clocked at --clock\n"
     "(default 1773400): two SN76489s give two files. The AY has three\n"
     "channels for the SN76489's four voices: by default the noise sounds on\n"
     "tone 2's channel, and when both sound they share it at the louder of\n"
     "their two levels. The report counts what the AY could not play alike.",
     nullptr, set_sn76489},
    {"--sn-noise", "WHERE",
     "With --sn76489: tone2 (the default) puts the noise on tone 2's\n"
     "channel; own-chip puts it alone on a second AY-3-8910, song.2.psg\n"
     "beside song.1.psg, for two-AY players (refused with two SN76489s).",
     "tone2 or own-chip", set_sn_noise},
    {"--clock", "HZ",
     "Retune every tone, noise and envelope period to play at the same pitch\n"
     "and speed on a chip clocked at HZ: ZX Spectrum 128 1773400, MSX\n"
     "1789772, Amstrad CPC 1000000, Atari ST 2000000.",
     kClockValues, set_clock},
    {"--compact", nullptr,
     "Write a PSG that sounds the same, byte for byte through a chip, in\n"
     "fewer bytes: writes that leave a register as it is are dropped, only a\n"
     "frame's last write to a register is kept (every envelope-shape write\n"
     "stays, and from the loop frame on each register's first), and silent\n"
     "frames become 0xFE skip codes. The report gives each file's size.",
     nullptr, set_compact},
    {"--format", "NAME",
     "Write PSG files (psg, the default) or YM files (ym: song.ym, or\n"
     "song.1.ym and song.2.ym): uncompressed YM6, which holds the chip's\n"
     "clock, the frame rate, the loop frame and the song's title, author and\n"
     "game from its GD3 tag. The report says what a YM frame cannot hold.",
     "psg or ym", set_format},
    {"-j,--jobs", "N",
     "Convert N files at once, 1 to 64 (default: one per core); each\n"
     "report is still printed whole, in the order of the files.",
     kJobsValues, set_jobs},
    {"--to-vgm", nullptr,
     "Convert PSG files back to VGM: song.psg gives song.vgm, song.1.psg\n"
     "and song.2.psg one two-chip song.vgm, and a folder every .psg file\n"
     "below it. The chip's clock is --clock (default 1773400), a frame lasts\n"
     "1 / --rate seconds (default 50 Hz). Files are converted one after the\n"
     "other; --keep-time, --timing, --ssg, --compact and --format are\n"
     "refused with it.",
     nullptr, set_to_vgm},
    {"--ym2149", nullptr, "With --to-vgm: the header names a YM2149 in place of an AY-3-8910.", nullptr,
     set_ym2149},
    {"--force", nullptr,
     "With --to-vgm: replace a VGM file that exists; without it such a file\n"
     "is kept, and its input fails.",
     nullptr, set_force},
    {"--help", nullptr, "Print this text, and exit.", nullptr, set_help},
    {"--version", nullptr, "Print the version, and exit.", nullptr, set_version},
}};

// The options of the conversion of VGM logs, refused with --to-vgm, and
// those of --to-vgm alone, each refused without it.
constexpr std::array<const char*, 7> kVgmInputOnly{"--keep-time", "--timing",   "--ssg",     "--compact",
                                                    "--format",    "--sn76489", "--sn-noise"};
// Compared whole with what long_name gives. Options in neither list, such as --rate, --clock and
// --jobs, are taken in both modes.
constexpr std::array<const char*, 2> kToVgmOnly{"--ym2149", "--force"};

// "-j, --jobs=N" from the row's names and value.
std::string shown_names(const OptionRow& row) {
  std::string names;
  for (const char c : std::string_view(row.names)) {
    names += c;
    if (c == ',') names += ' ';
  }
  return row.value != nullptr ? names + "=" + row.value : names;
}

// The longest name of the row, as the error line shows it: "--jobs".
std::string long_name(const OptionRow& row) {
  const std::string names = row.names;
  // For "-j,--jobs" the comma is at 2, so the name starts at 3; a row with one name has no comma
  // and is returned whole.
  const std::size_t comma = names.rfind(',');
  return comma == std::string::npos ? names : names.substr(comma + 1);
}

bool is_among(const std::string& name, std::span<const char* const> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One source at a time, and the noise's place only for the SN76489's.
template <std::size_t N>
std::string source_error(const CommandLine& line, const std::array<CLI::Option*, N>& options) {
  if (line.options.sn76489 && line.options.ssg) return "--sn76489: not with --ssg, one source at a time";
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    // Looks at the count because the setting cannot tell: --sn-noise=tone2 leaves
    // sn_noise_own_chip false, just as when the option is not given.
    if (options[i]->count() > 0 && long_name(kOptions[i]) == "--sn-noise" && !line.options.sn76489) {
      return "--sn-noise: only with --sn76489";
    }
  }
  return {};
}

// The first option given that the mode of the run does not take, as one line.
template <std::size_t N>
std::string mode_error(const CommandLine& line, const std::array<CLI::Option*, N>& options) {
  // Goes by the table, not by the command line: --to-vgm --timing --keep-time names --keep-time,
  // whose row comes first.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (options[i]->count() == 0) continue;
    const std::string name = long_name(kOptions[i]);
    if (line.to_vgm.asked && is_among(name, kVgmInputOnly)) return name + ": not with --to-vgm, which reads PSG files";
    if (!line.to_vgm.asked && is_among(name, kToVgmOnly)) return name + ": only with --to-vgm";
  }
  if (line.options.psg_encoding == PsgEncoding::compact && line.options.output_format != "psg") {
    return "--compact: an encoding of PSG files, not with --format=" + std::string(line.options.output_format);
  }
  return source_error(line, options);
}

// The value as given, its control characters escaped, so that it stays one line.
std::string bad_value_line(const OptionRow& row, const std::string& value) {
  // For --rate=0 this gives "--rate=0: give a decimal number of Hz from 0.001 to 44100, such as 50
  // or 48.828".
  return long_name(row) + "=" + escaped_path(value) + ": give " + row.allowed;
}

// What could not be parsed, as one line: an unknown option by name, else in
// CLI11's own words.
std::string parse_error_line(const CLI::ParseError& error, const CLI::App& app) {
  std::string what = error.what();
  // CLI11 reports unknown arguments together at the end of its parse, so one line can name them
  // all.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    what = "unknown option:";
    for (const std::string& extra : app.remaining()) {
      if (extra != "--") what += " " + extra;  // the end of the options, kept among the extras
    }
  }
  // The message can quote arguments as typed, hence the escaping of the whole of it.
  return escaped_path(what) + " (see tickdump --help; a path that begins with - goes after --)";
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  CLI::App app;
  // Has to come before the loop: CLI11's built-in --help would clash with the table's row of that
  // name.
  app.set_help_flag();  // --help prints the program's own text, from the table above
  // CLI11 keeps references to these strings and fills them during parse, so they must outlive it.
  std::array<std::string, kOptions.size()> values;
  std::array<CLI::Option*, kOptions.size()> options{};
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const OptionRow& row = kOptions[i];
    options[i] = row.value != nullptr ? app.add_option(row.names, values[i]) : app.add_flag(row.names);
    // A repeated option is no error: --rate=50 --rate=60 cuts at 60 Hz.
    options[i]->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  app.add_option("paths", line.paths);
  std::string error;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& parse_error) {
    error = parse_error_line(parse_error, app);
  }
  // --help and --version win over anything else, in the order given.
  for (const CLI::Option* given : app.parse_order()) {
    // Runs even after a failed parse, so --help --foo still prints the help. The paths are in the
    // parse order too, but match no row.
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
      if (options[i] == given && kOptions[i].value == nullptr) kOptions[i].set("", line);
    }
  }
  if (line.action == CommandLine::Action::help || line.action == CommandLine::Action::version) return {line.action, {}, {}, 0, {}, {}};
  // Skipped when the parse failed, and stopped by the first refused value in table order: --jobs=0
  // --rate=x reports --rate.
  for (std::size_t i = 0; i < kOptions.size() && error.empty(); ++i) {
    if (kOptions[i].value != nullptr && options[i]->count() > 0 && !kOptions[i].set(values[i], line)) {
      error = bad_value_line(kOptions[i], values[i]);
    }
  }
  if (error.empty()) error = mode_error(line, options);
  if (!error.empty()) return {CommandLine::Action::error, {}, {}, 0, error, {}};
  // Options without a path, such as --compact alone, end in the usage, but only after they passed
  // every check above.
  line.action = line.paths.empty() ? CommandLine::Action::usage : CommandLine::Action::convert;
  return line;
}

std::string options_help() {
  std::string text;
  for (const OptionRow& row : kOptions) {
    text += "  " + shown_names(row) + "\n";
    std::string_view help = row.help;
    while (!help.empty()) {
      const std::size_t end = help.find('\n');
      // On the last line end is npos and substr takes all that is left. A help text that ended in
      // a line break would add no blank line, since the loop stops on an empty rest.
      text += "      " + std::string(help.substr(0, end)) + "\n";
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  // Added by hand because CLI11 handles -- itself, so it has no row.
  return text + "  --\n      End the options: every argument after it is a path.\n";
}
