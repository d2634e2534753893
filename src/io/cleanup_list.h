#pragma once
// The temporary files of the run that a signal handler removes before the
// process ends (POSIX only: an open file cannot be removed on Windows).

#include <string>

// The most temporary files listed at once: two chips' outputs in each of up
// to 64 files converted at the same time.
inline constexpr int kMostListedTemporaries = 2 * 64;

// Lists path (from any thread); returns its slot, or -1 when the list is full or the path too long.
int list_temporary(const std::string& path);
// Takes the path of slot off the list (a slot of -1 is none).
void unlist_temporary(int slot);
// Around the listing and creation of a file, so that a file another thread
// creates while a signal ends the run is removed too: the handler waits for
// creations under way, and none starts once it has begun. A path is listed
// only after begin_creating_temporary() has returned true, so that no slot is
// written while the handler reads the list. False, creating nothing, once the
// run is ending.
bool begin_creating_temporary();
void end_creating_temporary();
// Removes every listed file, once the creations under way have ended. Safe in
// a signal handler: it touches lock-free atomics and calls nothing but unlink.
void remove_listed_temporaries();
