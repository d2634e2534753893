#pragma once
// The console a run is started from. On Windows a program started by
// Explorer, with a file dropped onto it, gets a console window of its own,
// which closes the moment the run ends, report and all: the run then waits
// for Enter before it ends. From cmd or PowerShell the console is shared and
// stays open.

#include <cstdio>

// True when stream is a terminal (a console on Windows), not a file or a pipe.
bool is_terminal(std::FILE* stream);

// Windows: true when no other process shares this run's console, as when
// Explorer opened it for this run alone. False from a shell, and elsewhere.
bool console_is_ours_alone();

// Windows: "Press Enter to close this window." on standard error, which
// leaves standard output to the report, then reads standard input up to the
// end of a line. Does nothing elsewhere.
void wait_for_enter();
