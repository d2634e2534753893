#include "driver/progress.h"

#include <cstdio>

#include "driver/report.h"
#include "io/console.h"

namespace {

// Long names are cut from the left, since the end of a path says the most,
// so that the line never wraps, which would defeat its redrawing.
constexpr std::size_t kLongestName = 45;  // the whole line within 80 columns

std::string shortened(const std::string& name) {
  if (name.size() <= kLongestName) return name;
  std::size_t start = name.size() - (kLongestName - 3);
  // Not inside a UTF-8 character: continuation bytes are 10xxxxxx.
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0U) == 0x80U) ++start;
  return "..." + name.substr(start);
}

}  // namespace

Progress::Progress(std::size_t total)
    : total_(total), shown_(total > 1 && is_terminal(stderr)), shares_terminal_(is_terminal(stdout)) {}

Progress::~Progress() { erase(); }

void Progress::starting(std::size_t index, const std::string& name) {
  if (!shown_) return;
  if (shares_terminal_) {
    erase();
    return;
  }
  draw("tickdump: " + std::to_string(index + 1) + " of " + std::to_string(total_) + ": " + shortened(escaped_path(name)));
}

void Progress::finished(std::size_t index) {
  if (!shown_ || !shares_terminal_ || index + 1 == total_) return;
  std::fflush(stdout);
  draw("tickdump: " + std::to_string(index + 1) + " of " + std::to_string(total_) + " done");
}

void Progress::draw(const std::string& line) {
  const std::size_t padding = drawn_ > line.size() ? drawn_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s\r%s", line.c_str(), static_cast<int>(padding), "", line.c_str());
  std::fflush(stderr);
  drawn_ = line.size();
}

void Progress::erase() {
  if (drawn_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
  std::fflush(stderr);
  drawn_ = 0;
}
