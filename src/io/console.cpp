#include "io/console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

#ifdef _WIN32
bool console_is_ours_alone() {
  // Room for two: a second process (the shell) is all it takes to know.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_enter() {
  std::fflush(stdout);  // the report first
  std::fputs("Press Enter to close this window.\n", stderr);
  std::fflush(stderr);
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}
#else
bool console_is_ours_alone() { return false; }

void wait_for_enter() {}
#endif
