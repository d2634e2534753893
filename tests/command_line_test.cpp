// The options: what each value gives, the line for each kind of bad value,
// and runs of the built binary with them, over one file and several.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "core/machines.h"
#include "driver/command_line.h"
#include "convert/report.h"
#include "fixtures.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

// Puts a program name in front as argv[0], since the cases list what follows it. The array has no
// closing null pointer as main's argv has, so the count alone bounds it.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tickdump");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(ParseOptions, GoodValues) {
  // Fields that a case does not name keep their defaults, so each case also shows that its options
  // change no other field compared below. A jobs value of 0 means that no number was given.
  struct Case {
    std::vector<const char*> args;
    ConversionOptions options;
    unsigned jobs;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{"a.vgm"}, {}, 0, {"a.vgm"}},  // nothing asked: the plain conversion, jobs for every core
      {{"--rate=50", "a.vgm"}, {.frame_rate = 50.0}, 0, {"a.vgm"}},
      {{"--rate", "48.828", "a.vgm"}, {.frame_rate = 48.828}, 0, {"a.vgm"}},
      {{"--rate=44100", "a.vgm"}, {.frame_rate = 44100.0}, 0, {"a.vgm"}},  // one sample a frame
      {{"--rate=0.001", "a.vgm"}, {.frame_rate = 0.001}, 0, {"a.vgm"}},
      {{"--rate=.5", "a.vgm"}, {.frame_rate = 0.5}, 0, {"a.vgm"}},
      {{"--rate=60.", "--rate=50", "a.vgm"}, {.frame_rate = 50.0}, 0, {"a.vgm"}},  // the last one given
      {{"a.vgm", "--keep-time", "b.vgm", "--timing"}, {.mode = SlicingMode::keep_time, .timing = true}, 0, {"a.vgm", "b.vgm"}},
      {{"-j", "4", "a.vgm"}, {}, 4, {"a.vgm"}},
      {{"-j3", "--jobs=2", "a.vgm"}, {}, 2, {"a.vgm"}},
      {{"--jobs", "64", "a.vgm"}, {}, 64U, {"a.vgm"}},
      {{"--keep-time", "--", "--timing", "-j"}, {.mode = SlicingMode::keep_time}, 0, {"--timing", "-j"}},
      {{"--ssg", "a.vgm"}, {.ssg = true}, 0, {"a.vgm"}},
      {{"--clock=1773400", "a.vgm"}, {.target_clock = 1773400}, 0, {"a.vgm"}},
      {{"--clock", "1000000", "--ssg", "a.vgm"}, {.ssg = true, .target_clock = 1000000}, 0, {"a.vgm"}},
      {{"--clock=1073741823", "a.vgm"}, {.target_clock = 1073741823}, 0, {"a.vgm"}},  // the most a VGM clock holds
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(line.action, CommandLine::Action::convert) << line.error;
    EXPECT_EQ(line.options.mode, c.options.mode);
    // Compared exactly, without a tolerance: the text 48.828 must become the same double as the
    // literal 48.828.
    EXPECT_EQ(line.options.frame_rate, c.options.frame_rate);
    EXPECT_EQ(line.options.timing, c.options.timing);
    EXPECT_EQ(line.options.ssg, c.options.ssg);
    EXPECT_EQ(line.options.target_clock, c.options.target_clock);
    EXPECT_EQ(line.jobs, c.jobs);
    EXPECT_EQ(line.paths, c.paths);
  }
}

TEST(ParseOptions, BadValuesGiveOneLine) {
  // The error line names the option in its long form with an equals sign, however it was typed:
  // "--rate", "-50" is shown as --rate=-50, and "-jx" as --jobs=x. These tails follow that head.
  const std::string kRateAllowed = ": give a decimal number of Hz from 0.001 to 44100, such as 50 or 48.828";
  const std::string kJobsAllowed = ": give a whole number of files from 1 to 64";
  const std::string kClockAllowed = ": give a whole number of Hz from 1 to 1073741823, such as 1773400";
  struct Case {
    std::vector<const char*> args;
    std::string error;  // empty: CLI11's own words, on one line
  };
  // 4294967296 is 2^32, which would wrap to 0 in 32 bits; the line must still show the digits as
  // typed. Likewise 1.7734e6 and 1,773,400 are refused although a reader sees a number in range: a
  // clock is plain digits.
  const Case cases[] = {
      {{"--rate=0", "a.vgm"}, "--rate=0" + kRateAllowed},
      {{"--rate", "-50", "a.vgm"}, "--rate=-50" + kRateAllowed},
      {{"--rate=fifty", "a.vgm"}, "--rate=fifty" + kRateAllowed},
      {{"--rate=nan", "a.vgm"}, "--rate=nan" + kRateAllowed},
      {{"--rate=inf", "a.vgm"}, "--rate=inf" + kRateAllowed},
      {{"--rate=5e1", "a.vgm"}, "--rate=5e1" + kRateAllowed},
      {{"--rate=0x32", "a.vgm"}, "--rate=0x32" + kRateAllowed},
      {{"--rate=1.2.3", "a.vgm"}, "--rate=1.2.3" + kRateAllowed},
      {{"--rate=44100.5", "a.vgm"}, "--rate=44100.5" + kRateAllowed},  // less than a sample a frame
      {{"--rate=0.0009", "a.vgm"}, "--rate=0.0009" + kRateAllowed},    // a period past 32 bits of samples
      {{"--rate=0.000000000000000000001", "a.vgm"}, "--rate=0.000000000000000000001" + kRateAllowed},
      {{"-j", "0", "a.vgm"}, "--jobs=0" + kJobsAllowed},
      {{"--jobs=-2", "a.vgm"}, "--jobs=-2" + kJobsAllowed},
      {{"--jobs=4294967296", "a.vgm"}, "--jobs=4294967296" + kJobsAllowed},
      {{"--jobs=65", "a.vgm"}, "--jobs=65" + kJobsAllowed},
      {{"-jx", "a.vgm"}, "--jobs=x" + kJobsAllowed},
      {{"--rate=5\n0", "a.vgm"}, "--rate=5\\n0" + kRateAllowed},  // one line, whatever the value holds
      {{"--clock=0", "a.vgm"}, "--clock=0" + kClockAllowed},
      {{"--clock", "1073741824", "a.vgm"}, "--clock=1073741824" + kClockAllowed},
      {{"--clock=1.7734e6", "a.vgm"}, "--clock=1.7734e6" + kClockAllowed},
      {{"--clock=-1773400", "a.vgm"}, "--clock=-1773400" + kClockAllowed},
      {{"--clock=1,773,400", "a.vgm"}, "--clock=1,773,400" + kClockAllowed},
      {{"-h", "a.vgm"}, "unknown option: -h (see tickdump --help; a path that begins with - goes after --)"},
      // A value missing at the end.
      {{"a.vgm", "--rate"}, ""},
      {{"a.vgm", "--rate="}, ""},
      {{"a.vgm", "-j"}, ""},
      {{"a.vgm", "--clock"}, ""},
      {{"a.vgm", "--clock="}, ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(c.args);
    const std::string shown = c.args[0] + std::string(" ") + c.args[1];
    EXPECT_EQ(line.action, CommandLine::Action::error) << shown;
    // The wording for a missing value comes from the library and may change with it, so the test
    // asks for some text without a line break.
    if (c.error.empty()) {
      EXPECT_NE(line.error, "") << shown;
      EXPECT_EQ(line.error.find('\n'), std::string::npos) << shown;
    } else {
      EXPECT_EQ(line.error, c.error) << shown;
    }
    // The cases do give a path, but a rejected command line must hand back none, so that no caller
    // converts a file after an error.
    EXPECT_TRUE(line.paths.empty()) << shown;
  }
}

TEST(ParseOptions, HelpAndVersionWinInTheOrderGiven) {
  using enum CommandLine::Action;
  EXPECT_EQ(parse({"--help", "--version"}).action, help);
  EXPECT_EQ(parse({"--version", "--help"}).action, version);
  // A bad value or an unknown option does not hide a request for help or version that follows it.
  // After "--" the same word is a path, which makes the last line a conversion.
  EXPECT_EQ(parse({"--rate=0", "--help"}).action, help);
  EXPECT_EQ(parse({"--bogus", "--version"}).action, version);
  EXPECT_EQ(parse({"--", "--version"}).action, convert);
}

// --clock's words name the machines of the table the page lists, each with its clock.
TEST(ParseOptions, HelpNamesTheMachinesOfTheTable) {
  std::string help;  // its words, one space between each
  for (const char c : options_help()) {
    const bool space = c == ' ' || c == '\n';
    // The help text is wrapped, so a machine's name and its clock may stand on different lines.
    // Each run of spaces and line breaks becomes one space and leading ones vanish: "a\n   b" is
    // searched as "a b".
    if (!space || (!help.empty() && help.back() != ' ')) help += space ? ' ' : c;
  }
  for (const Machine& machine : kMachines) {
    const std::string named = std::string(machine.name) + " " + std::to_string(machine.ay_clock);
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
}

TEST(ParseOptions, HelpListsEveryOption) {
  const std::string help = options_help();
  // These lists are kept by hand: an option missing from them goes unchecked, so a new one belongs
  // in all three.
  for (const char* option : {"--keep-time", "--rate=HZ", "--timing", "--ssg", "--clock=HZ", "--compact", "--format=NAME", "-j, --jobs=N",
                             "--to-vgm", "--ym2149", "--force", "--help", "--version", "--\n"}) {
    // Two spaces in front find the option where the list sets it out, since a mention within
    // running text would normally have one.
    EXPECT_NE(help.find("  " + std::string(option)), std::string::npos) << option;
  }
  // The man page and the README explain the same options.
  const std::string man = read_text(std::filesystem::path(TICKDUMP_SOURCE_DIR) / "doc/tickdump.1.in");
  const std::string readme = read_text(std::filesystem::path(TICKDUMP_SOURCE_DIR) / "README.md");
  for (const char* option : {".B \\-\\-keep\\-time\n", ".BI \\-\\-rate= hz\n", ".B \\-\\-timing\n", ".B \\-\\-ssg\n",
                             ".BI \\-\\-clock= hz\n", ".B \\-\\-compact\n", ".BI \\-\\-format= name\n",
                             ".BR \\-j \", \" \\-\\-jobs= \\fIn\\fR\n", ".B \\-\\-to\\-vgm\n",
                             ".B \\-\\-ym2149\n", ".B \\-\\-force\n"}) {
    // .TP opens a tagged paragraph in the man macros, so the option must be the tag of its own
    // entry and not just a word in another's text. The backslashes keep roff from treating each
    // minus as a hyphen.
    EXPECT_NE(man.find(".TP\n" + std::string(option)), std::string::npos) << option;
  }
  for (const char* option : {"--keep-time", "--rate", "--timing", "--jobs", "--ssg", "--clock", "--compact", "--format", "--to-vgm",
                             "--ym2149", "--force"}) {
    EXPECT_NE(readme.find("`" + std::string(option)), std::string::npos) << option;
  }
}

// Twenty frames at 50 Hz and then five frames of waits.
const Bytes kSong = [] {
  VgmBuilder vgm;
  for (std::uint8_t i = 0; i < 20; ++i) vgm.write(8, i).wait_50th();
  // The tail is 5 * 882 = 4410 samples, 0.100 s at 44100 Hz, with no write in it. It is what the
  // PSG lacks in the --timing line unless --keep-time carries it over.
  return vgm.wait(5 * 882).end().build();
}();

TEST(Options, ABadValueTouchesNoFile) {
  TempDir dir;
  write_file(dir / "song.vgm", kSong);
  // An output from before stands in the way: had the run opened it for writing before it checked
  // the options, these three bytes would be gone.
  write_file(dir / "song.psg", {1, 2, 3});
  const RunResult run = run_in(dir, "--keep-time --rate=0 song.vgm");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "--rate=0: give a decimal number of Hz from 0.001 to 44100, such as 50 or 48.828\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.psg"}));
  EXPECT_EQ(read_file(dir / "song.psg"), (Bytes{1, 2, 3}));
}

TEST(Options, ReportLinesOfEachOption) {
  struct Case {
    const char* args;
    std::string between;  // the lines between the estimate and "done"
  };
  const std::string kTimingKept =
      "timing of chip 1: writes land on time; all 20 writes kept; the PSG lasts as long as the log\n";
  const Case cases[] = {
      {"", ""},
      {"--timing",
       "timing of chip 1: writes land on time; all 20 writes kept; the PSG is 5.00 frames (0.100 s) shorter than "
       "the log\n"},
      {"--keep-time --timing", kTimingKept},
      {"--rate=50 --keep-time --timing", "frame rate used = 882.0 samples [50.000 Hz], as --rate asks\n" + kTimingKept},
      {"--rate 60",  "frame rate used = 735.0 samples [60.000 Hz], as --rate asks\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", kSong);
    const RunResult run = run_in(dir, std::string(c.args) + " song.vgm");
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_EQ(run.out, kSingle50Hz + c.between + kDone) << c.args;
  }
}

// A landing that rounds to 0.0 ms shows no sign of its own.
TEST(Options, TimingMillisecondsThatRoundToNothing) {
  TimingFigures figures;
  figures.frame_period = 882.0;
  figures.log_samples = 882;
  // One sample early is -1 / 44.1 = -0.02 ms, which must print as +0.0 and not -0.0, and as "on
  // time". At the other end 300 samples are 300 / 882 = 0.34 frames and 300 / 44.1 = 6.8 ms.
  figures.chips[0] = {2, 2, -1.0, 300.0, 1};
  EXPECT_EQ(chip_timing_words(figures, 0),
            "writes land from on time to 0.34 frames late (+0.0 to +6.8 ms); all 2 writes kept; the PSG lasts as long "
            "as the log");
}

TEST(Options, TimingWithoutAFrameRate) {
  TempDir dir;
  // A single wait of 16 samples gives no frame rate to estimate. Both writes have the top bit of
  // the register byte clear and so go to the first chip, which reports them missing; the second
  // has none to miss. The run still succeeds.
  write_file(dir / "song.vgm", VgmBuilder().dual().write(1, 1).short_wait(16).write(2, 2).end().build());
  const RunResult run = run_in(dir, "--timing song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kDual + kNoEstimate +
                         "timing of chip 1: no frames without a frame rate; 2 of 2 writes missing\n"
                         "timing of chip 2: no frames without a frame rate\n" + kDone);
}

// --ssg and --clock together, through the binary: a YM2203 at 4 MHz whose
// SSG plays at 2 MHz, retuned for an Amstrad CPC, and a bad clock that
// touches no file.
TEST(Options, SsgRetunedToAClock) {
  TempDir dir;
  write_file(dir / "opn.vgm", VgmBuilder().opn(0x44, 4000000).opn_write(0x55, 0, 0x90).wait_50th().end().build());
  const RunResult run = run_in(dir, "--ssg --clock 1000000 opn.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "VGM 1.51 file found\nframe rate = 50 Hz\n"
            "SSG of the YM2203 (chip clock 4000000 Hz): AY-3-8910 clock = 2000000 Hz\n" +
                kSingle + kEstimate50Hz + "periods retuned from 2000000 Hz to 1000000 Hz\n" + kDone);
  // Register 0 held 0x90 = 144. At half the clock the same pitch needs half the period, 144 *
  // 1000000 / 2000000 = 72 = 0x48.
  EXPECT_EQ(read_file(dir / "opn.psg"), psg_file({0, 0x48}));
  const RunResult bad = run_in(dir, "--ssg --clock=1MHz opn.vgm");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "--clock=1MHz: give a whole number of Hz from 1 to 1073741823, such as 1773400\n");
  EXPECT_EQ(read_file(dir / "opn.psg"), psg_file({0, 0x48}));
}

// Every option applies to every file of a run, and a file converted among
// others gives the bytes it gives alone.
TEST(Options, ApplyToEveryFileOfARun) {
  TempDir dir;
  write_file(dir / "a.vgm", kSong);
  write_file(dir / "b.vgm", kSong);
  write_file(dir / "alone.vgm", kSong);
  const RunResult alone = run_in(dir, "--keep-time --rate=48.828 alone.vgm");
  ASSERT_EQ(alone.status, 0);
  // The options stand between and after the paths: --keep-time must reach a.vgm, which precedes
  // it, and the rate must reach both files.
  const RunResult both = run_in(dir, "a.vgm --keep-time b.vgm --rate=48.828");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "== a.vgm ==\n" + alone.out + "== b.vgm ==\n" + alone.out + "== 2 files converted, 0 failed ==\n");
  EXPECT_EQ(read_file(dir / "a.psg"), read_file(dir / "alone.psg"));
  EXPECT_EQ(read_file(dir / "b.psg"), read_file(dir / "alone.psg"));
  // The comparisons above would also hold if both runs ignored the rate, so this pins that it was
  // used: 44100 / 48.828 = 903.2 samples.
  EXPECT_NE(alone.out.find("frame rate used = 903.2 samples [48.828 Hz]"), std::string::npos) << alone.out;
}

}  // namespace
