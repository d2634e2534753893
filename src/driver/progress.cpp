#include "driver/progress.h"

#include <cstdio>

#include "convert/escaped_path.h"
#include "io/console.h"

namespace {

// Long names are cut from the left, since the end of a path says the most,
// so that the line never wraps, which would defeat its redrawing.
constexpr std::size_t kLongestName = 45;  // the whole line within 80 columns

std::string counted(std::size_t number, std::size_t total) {
  return "tickdump: " + std::to_string(number) + " of " + std::to_string(total);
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
  draw(counted(index + 1, total_) + ": " + escaped_tail(name, kLongestName));
}

void Progress::finished(std::size_t index) {
  if (!shown_ || !shares_terminal_ || index + 1 == total_) return;
  std::fflush(stdout);
  draw(counted(index + 1, total_) + " done");
}

void Progress::count_finished(std::size_t finished) {
  if (!shown_ || finished == total_) return;
  draw(counted(finished, total_) + " done");
}

void Progress::before_report() {
  if (!shown_ || !shares_terminal_) return;
  std::fflush(stdout);
  erase();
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
