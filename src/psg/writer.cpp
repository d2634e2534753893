#include "psg/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "io/file_system.h"

namespace psg {

// One output file: the preamble, then the stream as it is encoded. The first
// error is kept, and every later byte is dropped.
class FileSink final : public PsgSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {
    errno = 0;
    file_ = open_file(path_, "wb");
    if (file_ == nullptr) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
    opened_ = true;
    put(kPreamble);
  }
  ~FileSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Flushes and closes; false, with the reason kept, on any failure.
  bool finish() {
    flush();
    if (file_ == nullptr) return error_ == 0;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
  }
  // Only a regular file can be one this run created or truncated; never remove
  // a device or anything else that happened to accept the open.
  void remove_opened() {
    if (!opened_) return;
    const std::filesystem::path written = file_system_path(path_);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(written, ignored)) std::filesystem::remove(written, ignored);
  }
  bool opened() const { return opened_; }
  void report() const { std::printf("cannot write %s: %s\n", path_.c_str(), std::strerror(error_)); }

 private:
  void drain(std::span<const std::uint8_t> bytes) override {
    if (error_ != 0) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) error_ = errno != 0 ? errno : EIO;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
  bool opened_ = false;
};

}  // namespace psg

PsgOutputs::PsgOutputs(const ConversionState& state) {
  if (!state.dual) {
    files_[0] = std::make_unique<psg::FileSink>(state.single_name);
    return;
  }
  files_[0] = std::make_unique<psg::FileSink>(state.dual_names[0]);
  if (files_[0]->opened()) files_[1] = std::make_unique<psg::FileSink>(state.dual_names[1]);
}

PsgOutputs::~PsgOutputs() = default;

PsgSink& PsgOutputs::sink(std::size_t chip) {
  if (files_[chip]) return *files_[chip];
  return discard_;
}

bool write_outputs(PsgOutputs& outputs) {
  for (std::size_t i = 0; i < outputs.files_.size(); ++i) {
    auto& file = outputs.files_[i];
    if (!file || file->finish()) continue;
    for (std::size_t j = i; j < outputs.files_.size(); ++j) {
      if (outputs.files_[j]) outputs.files_[j]->remove_opened();
    }
    file->report();
    return false;
  }
  return true;
}
