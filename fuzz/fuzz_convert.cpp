// libFuzzer target: the whole conversion on the fuzzer's bytes, in memory,
// everything but writing the files, with the promises the output makes. The
// first bytes choose the options (fuzz_options.h), as the command line takes
// them; the rest is the file.
//
// Run through fuzz/run.sh; the report lines go to standard output, which
// run.sh closes with -close_fd_mask=1.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "core/conversion_state.h"
#include "convert/pipeline.h"
#include "core/psg_grammar.h"
#include "fuzz_options.h"
#include "io/gzip_input.h"
#include "output/outputs.h"
#include "psg/retune.h"
#include "output/sink.h"
#include "output/files.h"
#include "psg/psg_format.h"
#include "slicer/frame_consumer.h"
#include "psg/frame_chain.h"
#include "vgm/source_kinds.h"

namespace {

// Stream bytes past this many are counted, not checked one by one: a tiny
// frame period turns a few bytes of waits into millions of frame separators,
// which is time the fuzzer's own limits would report as a hang.
constexpr std::uint64_t kLargestStreamChecked = std::uint64_t{64} << 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Checks each frame as the conversion's slicing (and retuning) hands it
// over: frame indices strictly increase within a chip, registers stay below
// 0x80 (below 16 for an SSG: nothing but its own registers), and only a file
// with a loop point has a loop frame: one in all, or one per chip when the
// log's time is kept. Counts the bytes each chip's stream should have.
class FrameChecker final : public FrameConsumer {
 public:
  explicit FrameChecker(const ConversionState& state)
      : state_(state), highest_register_(source_kind(state).own_clocks ? 0x0F : 0x7F) {}

  void take_frame(std::size_t chip, const FrameRecord& record) override {
    require(chip < 2);
    require(record.frame > last_frame_[chip]);
    if (last_frame_[chip] >= 0) expected_size[chip] += static_cast<std::uint64_t>(record.frame - last_frame_[chip]);
    last_frame_[chip] = record.frame;
    if (record.loop) {
      const bool taken = loop_taken_[chip] || (!mode_traits(state_.options.mode).keeps_every_frame && loop_taken_[1 - chip]);
      require(!taken && state_.loop_pos != 0);
      loop_taken_[chip] = true;
      expected_size[chip] += 2;
    }
    check_writes(record.writes);
    expected_size[chip] += record.writes.size();
    last_frame_empty[chip] = record.writes.empty();
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    require(chip < 2 && last_frame_[chip] >= 0);
    check_writes(writes);
    expected_size[chip] += writes.size();
    last_frame_empty[chip] = last_frame_empty[chip] && writes.empty();
  }

  std::uint64_t expected_size[2] = {0, 0};
  bool last_frame_empty[2] = {false, false};  // the chip's last frame holds no writes

 private:
  void check_writes(std::span<const std::uint8_t> writes) const {
    require(writes.size() % 2 == 0);
    for (std::size_t j = 0; j < writes.size(); j += 2) require(writes[j] <= highest_register_);
  }

  const ConversionState& state_;
  std::uint8_t highest_register_;
  std::int32_t last_frame_[2] = {-1, -1};
  bool loop_taken_[2] = {false, false};
};

// The frames the conversion encoded: through the retuning when it retunes.
void check_frames(const ConversionState& state, FrameChecker& frames) { slice_retuned_into(state, frames); }

// Checks a PSG file: the preamble as it streams by (never handed an empty
// piece), then, through the PSG grammar, register/value pairs with registers
// below 0x80 and 0xFF frame separators, and in a compact stream 0xFE n skip
// codes (n from 1), nothing else, none cut short; a separator always has
// writes after it, unless the last frame holds none (frames that make a PSG
// kept in time last as long as the log; an SSG's frame of prescaler writes
// alone; a compact frame whose writes changed nothing).
class CheckingSink final : public OutputSink {
 public:
  explicit CheckingSink(bool compact) : compact_(compact) {}

  std::uint64_t size = 0;

  void check_end(bool last_frame_empty) const {
    require(size >= psg::kPreamble.size());
    if (size > kLargestStreamChecked) return;
    bool ends_with_separator = false;
    for (std::size_t at = 0; at < stream_.size();) {
      const psg_grammar::Command command = psg_grammar::command_at(stream_, at);
      check_command(command);
      ends_with_separator = command.kind == psg_grammar::Command::Kind::frames;
      at += command.size;
    }
    require(size == psg::kPreamble.size() || !ends_with_separator || last_frame_empty || compact_);
  }

 private:
  void drain(std::span<const std::uint8_t> bytes) override {
    require(!bytes.empty());
    for (const std::uint8_t byte : bytes) {
      if (size < psg::kPreamble.size()) {
        require(byte == psg::kPreamble[size]);
      } else if (size < kLargestStreamChecked) {
        stream_.push_back(byte);
      }
      ++size;
    }
  }
  void check_command(const psg_grammar::Command& command) const {
    using Kind = psg_grammar::Command::Kind;
    require(command.kind == Kind::frames || command.kind == Kind::write);
    if (command.code == psg_codes::kSkip) require(compact_ && command.value != 0);
    if (command.kind == Kind::write) require(command.code < 0x80);
  }

  bool compact_;
  // The stream after the preamble, up to kLargestStreamChecked bytes.
  std::vector<std::uint8_t> stream_;
};

class CheckingOutputs final : public Outputs {
 public:
  explicit CheckingOutputs(bool compact) : compact_(compact) {}

  OutputSink& open(const std::string& /*name*/) override { return sinks.emplace_back(compact_); }
  std::optional<OutputFailure> close_all() override {
    for (CheckingSink& sink : sinks) sink.flush();
    return std::nullopt;
  }

  std::deque<CheckingSink> sinks;

 private:
  bool compact_;
};

// gzip input is inflated as the command line inflates a .vgz file, to at
// most this much, within the fuzzer's memory limit.
constexpr std::uint64_t kLargestInflated = std::uint64_t{64} << 20;

// The bytes the conversion works on: the input itself, or the VGM file it
// carries when it is gzip. False when the gzip data is broken.
bool load(std::span<const std::uint8_t> input, InputBytes& bytes) {
  if (!starts_gzip(input)) {
    bytes.assign(input.begin(), input.end());  // exactly size bytes: ASan sees any read past them
    return true;
  }
  const LoadResult result = inflate_gzip(input, bytes, kLargestInflated);
  require(result.status == LoadStatus::loaded || bytes.empty());
  require(bytes.size() <= kLargestInflated);
  if (result.status != LoadStatus::loaded) return false;
  bytes.shrink_to_fit();  // exactly the inflated bytes, for ASan
  return true;
}

// The options as the command line reads them; false when it refuses them.
bool read_options(const std::vector<std::string>& options, ConversionOptions& read) {
  std::vector<const char*> argv{"tickdump"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  argv.push_back("song.vgm");
  const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
  if (line.action != CommandLine::Action::convert) return false;
  read = line.options;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz_options::parse({data, size});
  if (!input) return 0;
  ConversionState state;
  if (!read_options(input->options, state.options)) return 0;
  if (!load(input->file, state.file_bytes)) return 0;
  state.single_name = "out.psg";
  state.dual_names = {"out.1.psg", "out.2.psg"};
  CheckingOutputs outputs((state.options.psg_encoding == PsgEncoding::compact));
  if (convert_loaded(state, outputs) != 0) return 0;
  require(outputs.sinks.size() == (state.dual ? 2U : 1U));
  FrameChecker frames(state);
  check_frames(state, frames);
  for (std::size_t chip = 0; chip < outputs.sinks.size(); ++chip) {
    const CheckingSink& sink = outputs.sinks[chip];
    sink.check_end(frames.last_frame_empty[chip]);
    const std::uint64_t plain = psg::kPreamble.size() + frames.expected_size[chip];
    // A compact stream restates at most the 13 registers it compares at the
    // loop frame, in a frame of its own at most, and is otherwise no longer.
    require((state.options.psg_encoding == PsgEncoding::compact) ? sink.size <= plain + 2 * 13 + 1 : sink.size == plain);
  }
  return 0;
}
