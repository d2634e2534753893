#pragma once
// The progress of a run over several files, as one line on standard error
// redrawn in place: "tickdump: 3 of 30: NAME" as each file starts, or, when
// several are converted at once, "tickdump: 3 of 30 done" as they finish. Only when standard error is a
// terminal, so that logs and pipes stay clean. When standard output is the
// same terminal, the line stands between the files' reports, never inside one.

#include <cstddef>
#include <string>

class Progress {
 public:
  explicit Progress(std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Before the file at index (counted from 0) is converted.
  void starting(std::size_t index, const std::string& name);
  // After it.
  void finished(std::size_t index);

  // When files are converted at once: so many have finished.
  void count_finished(std::size_t finished);
  // Before reports are printed, when they go to the same terminal.
  void before_report();

 private:
  void draw(const std::string& line);
  void erase();

  std::size_t total_;
  bool shown_;
  bool shares_terminal_;  // standard output goes to a terminal too
  std::size_t drawn_ = 0;  // characters on the line now
};
