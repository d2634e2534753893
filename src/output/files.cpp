#include "output/files.h"

#include <string>

#include "io/replacing_file.h"

namespace output {

// One output file: the stream as it is encoded. After the first error every
// later byte is dropped.
class FileSink final : public OutputSink {
 public:
  explicit FileSink(std::string path) : file_(std::move(path)) {}

  ReplacingFile& file() { return file_; }

 private:
  void drain(std::span<const std::uint8_t> bytes) override { file_.write(bytes); }

  ReplacingFile file_;
};

}  // namespace output

namespace {

OutputFailure failure_of(const ReplacingFile& file) { return {file.final_path(), file.error()}; }

}  // namespace

OutputFiles::OutputFiles() = default;
OutputFiles::~OutputFiles() = default;

OutputSink& OutputFiles::open(const std::string& name) { return files_.emplace_back(name); }

std::optional<OutputFailure> OutputFiles::close_all() {
  for (output::FileSink& sink : files_) {
    sink.flush();
    ReplacingFile& file = sink.file();
    if (!file.close() || !file.check_final_name()) return failure_of(file);
  }
  for (output::FileSink& sink : files_) {
    if (!sink.file().replace()) return failure_of(sink.file());
  }
  return std::nullopt;
}
