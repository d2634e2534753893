#pragma once
// The outputs the inputs of a run write, taken in the order of the inputs
// whatever order they are converted in, so that of two inputs that would
// write one file, the earlier is converted and the later not, on any number
// of threads. An input waits only for the earlier inputs that could write
// one of its files (known before they are loaded), so that inputs of other
// names are never held up. Each input has its turn once, by claim() or pass().
//
// What it keeps grows with the inputs and the outputs each could write, not
// with how many share one: an output could be written by 10,000 inputs.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class OutputClaims {
 public:
  struct Output {
    std::string path;  // as the input would name it
    std::string key;   // equal for paths that name one file (same_file.h)
  };
  struct Input {
    std::string path;
    std::string key;              // of the input itself; empty for what is no file
    std::vector<Output> outputs;  // every output it could write
  };
  struct Clash {
    std::string output;
    std::string earlier;  // the input that writes it; empty when output is an input of the run
  };

  explicit OutputClaims(std::vector<Input> inputs);

  // Once the earlier inputs that could write one of outputs have had their
  // turn: the first of outputs that is an input of the run, else the first
  // that one of them writes, or none, and then outputs are index's own. The turn ends whatever happens, an allocation
  // that fails included: no later input waits for it for ever.
  std::optional<Clash> claim(std::size_t index, std::span<const std::string> outputs);
  // An input that writes nothing has its turn.
  void pass(std::size_t index);

  // The entries kept: one for each output an input could write, and one for
  // each output file.
  std::size_t size() const;

 private:
  static constexpr std::size_t kNobody = SIZE_MAX;

  // The inputs that could write one file, in the order of the inputs.
  struct File {
    std::vector<std::size_t> inputs;
    std::size_t settled = 0;  // how many of the first of them have had their turn
    std::size_t owner = kNobody;
    bool is_input = false;  // an input of the run
  };
  struct Place {
    std::size_t file;
    std::size_t position;  // among the file's inputs
  };
  struct Claimant {
    std::string path;
    std::vector<std::string> outputs;
    std::vector<Place> places;  // one for each of outputs
    bool done = false;
  };

  bool earlier_inputs_settled(const Claimant& claimant) const;
  // The first of outputs, the claimant's, that is an input of the run; outputs.size() when none is.
  std::size_t first_input(const Claimant& claimant, std::span<const std::string> outputs) const;
  // The file of output, one of the claimant's outputs; kNobody when it is none of them.
  std::size_t file_of(const Claimant& claimant, const std::string& output) const;
  void end_turn(std::size_t index);

  std::vector<Claimant> claimants_;
  std::vector<File> files_;
  std::mutex mutex_;
  std::condition_variable turn_ended_;
};

// The turn of one input, passed when it claims nothing: it failed before its
// outputs were known, or it is no VGM file.
class Turn {
 public:
  Turn(OutputClaims& claims, std::size_t index) : claims_(claims), index_(index) {}
  ~Turn() {
    if (!taken_) claims_.pass(index_);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  std::optional<OutputClaims::Clash> claim(std::span<const std::string> outputs) {
    taken_ = true;
    return claims_.claim(index_, outputs);
  }

 private:
  OutputClaims& claims_;
  std::size_t index_;
  bool taken_ = false;
};
