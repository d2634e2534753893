#pragma once
// Where the files of a conversion go, whatever their format: files on disk
// for the command line, byte arrays in the web page and the tests. The
// conversion opens one output per name, encodes the streams into their
// sinks, then closes them all.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/sink.h"

// An output that could not be completed, and why (an errno value).
struct OutputFailure {
  std::string path;
  int error = 0;
};

class Outputs {
 public:
  virtual ~Outputs() = default;
  // The sink of the file of this name. Opening reports nothing: a failure
  // comes back from close_all, after the walk that feeds the files, so that
  // the report keeps its order.
  virtual OutputSink& open(const std::string& name) = 0;
  // Completes every output opened: all of them or none. The first failure,
  // when there is one.
  virtual std::optional<OutputFailure> close_all() = 0;
};

// Keeps each output's bytes in memory, with its name.
class ByteArrayOutputs final : public Outputs {
 public:
  struct File {
    std::string name;
    ByteArray bytes;
  };

  OutputSink& open(const std::string& name) override {
    names_.push_back(name);
    return sinks_.emplace_back();
  }
  std::optional<OutputFailure> close_all() override { return std::nullopt; }

  // The files in the order they were opened, moved out.
  std::vector<File> take() {
    std::vector<File> files;
    for (std::size_t i = 0; i < names_.size(); ++i) files.push_back({names_[i], sinks_[i].take()});
    return files;
  }

 private:
  std::vector<std::string> names_;
  std::deque<ByteArraySink> sinks_;  // a deque: the sinks handed out stay where they are
};
