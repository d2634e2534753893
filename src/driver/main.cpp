#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "driver/conversion_state.h"
#include "driver/run.h"

#ifdef _WIN32
#include <filesystem>
#endif

namespace {

// The one record of the run, alive from start-up to exit.
ConversionState state;

int run_guarded(int argc, const char* const* argv) {
  try {
    return run_tickdump(argc, argv, state);
  } catch (const std::bad_alloc&) {
    std::printf("out of memory\n");
    return 1;
  }
}

// A report that never reached its reader (a full disk, a closed pipe) fails
// the run; the PSG files already in place stay.
int with_report_checked(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "tickdump: cannot write the report: %s\n", std::strerror(!flushed && error != 0 ? error : EIO));
  return 1;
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
    std::printf("cannot read the command line: a path is not valid Unicode\n");
    return with_report_checked(1);
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return with_report_checked(run_guarded(argc, argv.data()));
}
#else
int main(int argc, char** argv) {
  // A reader that has gone away (a pipe closed early) is a report that cannot
  // be written: told on standard error, status 1, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  return with_report_checked(run_guarded(argc, argv));
}
#endif
