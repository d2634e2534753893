#pragma once
// Where the report's text goes: standard output, or, while a ReportCapture
// lives on the thread that prints, into that capture, so that a file
// converted beside others (--jobs) has its report printed whole, in the order
// of the files. The report lines (report.h) and the help (help.h) print
// through say(). Includes nothing of the project.

#include <string>

// Prints text formatted as printf formats it, to this thread's capture if it
// has one, else to standard output.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);

// While one lives, the lines this thread prints are kept in it instead, so
// that a file converted beside others has its report printed whole.
class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
  std::string& text() { return text_; }

 private:
  std::string text_;
  std::string* outer_;
};
// Prints text as it is: a report kept before.
void print_kept(const std::string& text);

// Flushes the report. When it could not be written whole (a full disk, a
// reader that has gone away), says so on standard error and returns false.
bool finish_report();
