/*
 * Formats report text to standard output, or appends it to the string that the thread-local
 * captured points to, which a ReportCapture sets for its lifetime.
 */
#include "convert/report_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Where this thread's lines go: standard output, or the report of the file
// it converts, printed whole later.
thread_local std::string* captured = nullptr;

}  // namespace

void say(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  if (captured == nullptr) {
    std::vprintf(format, arguments);
    va_end(arguments);
    return;
  }
  std::va_list again;
  // The measuring pass uses up arguments, so the writing pass needs its own copy.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length > 0) {
    const std::size_t old_size = captured->size();
    captured->resize(old_size + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(captured->data() + old_size, static_cast<std::size_t>(length) + 1, format, again);
    captured->pop_back();  // the terminating zero
  }
  va_end(again);
}

ReportCapture::ReportCapture() : outer_(captured) { captured = &text_; }

// Captures nest, so they must end in reverse order, on the thread that made them.
ReportCapture::~ReportCapture() { captured = outer_; }

void print_kept(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool finish_report() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // ferror also catches a write that failed before this flush; with no errno from the flush
  // itself, EIO is reported.
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "tickdump: cannot write the report: %s\n", std::strerror(!flushed && error != 0 ? error : EIO));
  return false;
}
