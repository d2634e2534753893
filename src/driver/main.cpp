#include <exception>
#include <new>
#include <string>
#include <vector>

#include "convert/report.h"
#include "convert/report_output.h"
#include "driver/run.h"
#include "driver/signals.h"
#include "io/console.h"

#ifdef _WIN32
#include <filesystem>
#endif

namespace {

int run_guarded(int argc, const char* const* argv) {
  try {
    return run_tickdump(argc, argv);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return 1;
  }
}

// A report that never reached its reader (a full disk, a closed pipe) fails
// the run; the PSG files already in place stay.
int with_report_checked(int status) {
  const bool reported = finish_report();
  // A console that Explorer opened for this run alone closes with it: the
  // report stays until Enter is pressed. Not when the report goes to a file
  // or a pipe, or when nothing could answer.
  if (console_is_ours_alone() && is_terminal(stdout) && is_terminal(stdin)) wait_for_enter();
  return reported ? status : 1;
}

}  // namespace

#ifdef _WIN32
// Windows hands over the command line in UTF-16; the program works on UTF-8,
// so that every file name survives, whatever the console's code page.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> args;
  try {
    for (int i = 0; i < argc; ++i) {
      const std::u8string utf8 = std::filesystem::path(wide_argv[i]).u8string();
      args.emplace_back(utf8.begin(), utf8.end());
    }
  } catch (const std::exception&) {
    print_bad_command_line();
    return with_report_checked(1);
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  install_signal_policy();
  return with_report_checked(run_guarded(argc, argv.data()));
}
#else
int main(int argc, char** argv) {
  install_signal_policy();
  return with_report_checked(run_guarded(argc, argv));
}
#endif
