// The YM6 file: "YM6!" "LeOnArD!", then, big-endian, the frame count, the
// attributes (bit 0: interleaved), the digidrum count (0), the chip's clock,
// the frame rate in whole Hz, the loop frame, the size of extra data (0);
// the title, author and comment, each ended by a 0 byte; 16 bytes a frame,
// every frame's R0, then every frame's R1, ...; and "End!".
#include "ym/ym_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/sample_rate.h"
#include "io/system_file.h"
#include "psg/frame_chain.h"
#include "ym/gd3_names.h"

namespace ym {

namespace {

constexpr std::string_view kExtension = ".ym";
constexpr std::uint32_t kInterleaved = 1;
// One widely used reader refuses a YM6 file under 434 bytes (the header and
// 25 frames), and a string of 254 characters or more.
constexpr std::size_t kShortestFile = 434;
constexpr std::size_t kLongestString = 253;
// The fixed fields, then the three strings' ends, then "End!".
constexpr std::size_t kFixedBytes = 4 + 8 + 4 + 4 + 2 + 4 + 2 + 4 + 2 + 3 + 4;

class YmFrames final : public FrameConsumer {
 public:
  explicit YmFrames(std::uint64_t frame_limit) : chips_{ChipFrames(frame_limit), ChipFrames(frame_limit)} {}

  void take_frame(std::size_t chip, const FrameRecord& record) override { chips_[chip].take_frame(record); }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    chips_[chip].take_writes(writes);
  }
  ChipFrames& chip(std::size_t index) { return chips_[index]; }

 private:
  std::array<ChipFrames, 2> chips_;
};

// The header's figures of both chips.
struct SongFacts {
  std::uint32_t clock = 0;
  std::uint16_t rate = 0;
};

void put_u16(OutputSink& sink, std::uint16_t value) {
  sink.put(std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(value >> 8U), static_cast<std::uint8_t>(value)});
}

void put_u32(OutputSink& sink, std::uint64_t value) {
  put_u16(sink, static_cast<std::uint16_t>(value >> 16U));
  put_u16(sink, static_cast<std::uint16_t>(value));
}

void put_text(OutputSink& sink, std::string_view text) {
  sink.put({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void put_string(OutputSink& sink, const std::string& text) {
  put_text(sink, text);
  sink.put(std::array<std::uint8_t, 1>{0});
}

// count bytes of value, in pieces a sink's size_t holds on every platform.
void put_many(OutputSink& sink, std::uint8_t value, std::uint64_t count) {
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
  for (; count > 0; count -= std::min(count, kPiece)) {
    sink.put_repeated(value, static_cast<std::size_t>(std::min(count, kPiece)));
  }
}

// Every frame's value of one register, a buffer at a time; a gap's frames
// repeat the value of the frame before it, R13 aside.
void put_column(OutputSink& sink, const ChipFrames& chip, std::size_t reg) {
  constexpr std::size_t kBlock = 4096;
  const std::span<const ChipFrames::Frame> frames = chip.frames();
  const std::span<const ChipFrames::Gap> gaps = chip.gaps();
  std::size_t gap = 0;
  for (std::size_t from = 0; from < frames.size();) {
    const std::size_t to = std::min({frames.size(), from + kBlock, gap < gaps.size() ? gaps[gap].after + 1 : SIZE_MAX});
    std::uint8_t* out = sink.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) out[i - from] = frames[i][reg];
    sink.commit(to - from);
    if (gap < gaps.size() && gaps[gap].after + 1 == to) {
      put_many(sink, reg == kEnvelopeShape ? kShapeKept : frames[to - 1][reg], gaps[gap].frames);
      ++gap;
    }
    from = to;
  }
}

void put_file(OutputSink& sink, const ChipFrames& frames, const SongFacts& facts, const SongNames& names) {
  put_text(sink, "YM6!LeOnArD!");
  put_u32(sink, frames.frame_count());
  put_u32(sink, kInterleaved);
  put_u16(sink, 0);  // digidrums
  put_u32(sink, facts.clock);
  put_u16(sink, facts.rate);
  put_u32(sink, frames.loop_frame());
  put_u16(sink, 0);  // extra data
  put_string(sink, names.title);
  put_string(sink, names.author);
  put_string(sink, names.comment);
  for (std::size_t reg = 0; reg < kGathered; ++reg) put_column(sink, frames, reg);
  put_many(sink, 0, frames.frame_count() * (kRegisters - kGathered));
  put_text(sink, "End!");
}

std::string number(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The rate in whole Hz, and the note on what the rounding does to the music's speed.
std::uint16_t whole_rate(const ConversionState& state, std::vector<std::string>& notes) {
  const double rate = kVgmSampleRate / state.frame_period;
  if (!std::isfinite(rate) || rate <= 0.0) {
    notes.push_back("ym: no frame rate to write: written as 50 Hz");
    return 50;
  }
  const double whole = std::clamp(std::round(rate), 1.0, 65535.0);
  const double change = whole / rate - 1.0;
  if (std::abs(change) >= 1e-6) {
    const std::string hz = number("%.0f", whole);
    notes.push_back("ym: frame rate " + number("%.3f", rate) + " Hz written as " + hz + " Hz: the music plays " +
                    number(std::abs(change) >= 1e-4 ? "%.2f" : "%.4f", 100.0 * std::abs(change)) + (change > 0 ? "% faster" : "% slower") +
                    "; --keep-time --rate=" + hz + " keeps its time");
  }
  return static_cast<std::uint16_t>(whole);
}

// The name of the song's file: the output's, without its folders and ".ym".
std::string song_name(const ConversionState& state) {
  std::string_view name = state.dual ? state.dual_names[0] : state.single_name;
  if (name.ends_with(kExtension)) name.remove_suffix(kExtension.size());
  if (state.dual && name.ends_with(".1")) name.remove_suffix(2);
  const std::size_t folder_end = name.find_last_of(system_file::kSeparators);
  return std::string(folder_end == std::string_view::npos ? name : name.substr(folder_end + 1));
}

void note_names(const SongNames& names, std::vector<std::string>& notes) {
  constexpr std::array<const char*, 3> kSources{"ym: names from the GD3 tag", "ym: no GD3 tag: the file's name as the title",
                                                "ym: GD3 tag damaged, ignored: the file's name as the title"};
  std::string line = kSources[static_cast<std::size_t>(names.source)];
  if (names.encoding == NamesEncoding::latin1) {
    line += ", written in Latin-1";
  } else {
    line += ", written in ASCII: " + std::to_string(names.without_latin1) + " characters have no Latin-1 form";
  }
  notes.push_back(line);
}

void cut_long_names(SongNames& names, std::vector<std::string>& notes) {
  for (auto [text, what] : {std::pair{&names.title, "title"}, {&names.author, "author"}, {&names.comment, "comment"}}) {
    if (text->size() <= kLongestString) continue;
    text->resize(kLongestString);
    notes.push_back(std::string("ym: the ") + what + " cut to 253 characters, as YM readers need");
  }
}

// A file shorter than readers take is lengthened by spaces after the
// comment, then after the author and the title when the comment is full:
// its frames stay as they are.
void pad_short_file(SongNames& names, std::uint64_t frames, std::size_t chip, std::vector<std::string>& notes) {
  std::uint64_t size = kFixedBytes + 16 * frames + names.title.size() + names.author.size() + names.comment.size();
  std::size_t added = 0;
  std::string padded;
  for (auto [text, what] : {std::pair{&names.comment, "comment"}, {&names.author, "author"}, {&names.title, "title"}}) {
    if (size >= kShortestFile) break;
    const std::size_t spaces = std::min(static_cast<std::size_t>(kShortestFile - size), kLongestString - text->size());
    if (spaces == 0) continue;
    text->append(spaces, ' ');
    size += spaces;
    added += spaces;
    padded += (padded.empty() ? "the " : " and the ") + std::string(what);
  }
  if (added == 0) return;
  notes.push_back("ym: " + padded + " of chip " + std::to_string(chip + 1) + " padded with " + std::to_string(added) +
                  " spaces: some YM readers refuse a file under 434 bytes");
}

bool note_failure(const ChipFrames& frames, std::size_t chip, std::uint64_t frame_limit, std::vector<std::string>& notes) {
  const std::string which = "ym: chip " + std::to_string(chip + 1);
  switch (frames.failure()) {
    case ChipFrames::Failure::none:
      return false;
    case ChipFrames::Failure::too_many_frames:
      notes.push_back(which + " has more than " + std::to_string(frame_limit) +
                      " frames, more than a YM file counts: no file written");
      return true;
    case ChipFrames::Failure::out_of_memory:
      notes.push_back(which + ": its frames need more memory than the machine gives: no file written");
      return true;
  }
  return true;
}

void note_restarts(const ChipFrames& frames, std::size_t chip, std::vector<std::string>& notes) {
  const std::uint64_t count = frames.restarts_lost_frames();
  if (count == 0) return;
  notes.push_back("ym: R13 written twice or more in " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
                  " of chip " + std::to_string(chip + 1) + ": a YM frame keeps the last write, one envelope restart");
}

}  // namespace

vgm::WalkStop write_files(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures,
                          std::uint64_t frame_limit) {
  YmFrames frames(frame_limit);
  const vgm::WalkStop stop = slice_retuned_into(state, frames, &figures.retuning);
  const std::size_t chips = state.dual ? 2 : 1;
  for (std::size_t chip = 0; chip < chips; ++chip) {
    frames.chip(chip).finish();
    figures.refused = note_failure(frames.chip(chip), chip, frame_limit, figures.notes) || figures.refused;
  }
  if (figures.refused) return stop;
  SongFacts facts;
  facts.clock = static_cast<std::uint32_t>(std::lround(retune_clocks(state).target));
  facts.rate = whole_rate(state, figures.notes);
  SongNames names = song_names(state.file_bytes, song_name(state));
  note_names(names, figures.notes);
  cut_long_names(names, figures.notes);
  for (std::size_t chip = 0; chip < chips; ++chip) note_restarts(frames.chip(chip), chip, figures.notes);
  for (std::size_t chip = 0; chip < chips; ++chip) {
    SongNames chip_names = names;
    pad_short_file(chip_names, frames.chip(chip).frame_count(), chip, figures.notes);
    put_file(*sinks[chip], frames.chip(chip), facts, chip_names);
  }
  return stop;
}

const OutputFormat kFormat{kExtension, [](const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures) {
                             return write_files(state, sinks, figures);
                           }};

}  // namespace ym
