#include "psg/writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "io/replacing_file.h"

namespace psg {

// One output file: the preamble, then the stream as it is encoded. After the
// first error every later byte is dropped.
class FileSink final : public PsgSink {
 public:
  explicit FileSink(std::string path) : file_(std::move(path)) { put(kPreamble); }

  ReplacingFile& file() { return file_; }

 private:
  void drain(std::span<const std::uint8_t> bytes) override { file_.write(bytes); }

  ReplacingFile file_;
};

}  // namespace psg

PsgOutputs::PsgOutputs(const ConversionState& state) {
  ignore_file_size_signal();
  if (!state.dual) {
    files_[0] = std::make_unique<psg::FileSink>(state.single_name);
    return;
  }
  files_[0] = std::make_unique<psg::FileSink>(state.dual_names[0]);
  files_[1] = std::make_unique<psg::FileSink>(state.dual_names[1]);
}

PsgOutputs::~PsgOutputs() = default;

PsgSink& PsgOutputs::sink(std::size_t chip) {
  if (files_[chip]) return *files_[chip];
  return discard_;
}

namespace {

bool report(const ReplacingFile& file) {
  std::printf("cannot write %s: %s\n", file.final_path().c_str(), std::strerror(file.error()));
  return false;
}

}  // namespace

bool write_outputs(PsgOutputs& outputs) {
  // Every file complete and every final name free of a directory, before any rename.
  for (auto& sink : outputs.files_) {
    if (!sink) continue;
    sink->flush();
    ReplacingFile& file = sink->file();
    if (!file.close() || !file.check_final_name()) return report(file);
  }
  for (auto& sink : outputs.files_) {
    if (sink && !sink->file().replace()) return report(sink->file());
  }
  return true;
}
