#include "psg/writer.h"

#include <string>

#include "io/replacing_file.h"

namespace psg {

// One output file: the stream as it is encoded. After the first error every
// later byte is dropped.
class FileSink final : public PsgSink {
 public:
  explicit FileSink(std::string path) : file_(std::move(path)) {}

  ReplacingFile& file() { return file_; }

 private:
  void drain(std::span<const std::uint8_t> bytes) override { file_.write(bytes); }

  ReplacingFile file_;
};

}  // namespace psg

namespace {

OutputFailure failure_of(const ReplacingFile& file) { return {file.final_path(), file.error()}; }

}  // namespace

PsgFiles::PsgFiles() = default;
PsgFiles::~PsgFiles() = default;

PsgSink& PsgFiles::open(const std::string& name) { return files_.emplace_back(name); }

std::optional<OutputFailure> PsgFiles::close_all() {
  for (psg::FileSink& sink : files_) {
    sink.flush();
    ReplacingFile& file = sink.file();
    if (!file.close() || !file.check_final_name()) return failure_of(file);
  }
  for (psg::FileSink& sink : files_) {
    if (!sink.file().replace()) return failure_of(sink.file());
  }
  return std::nullopt;
}
