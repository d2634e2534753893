#pragma once
// A name as the program shows it. The report lines, the command line's error
// lines and the progress line all show names through it. Includes nothing of
// the project.

#include <cstddef>
#include <string>

// path as it is printed: its C0 and C1 controls, DEL and bidirectional
// formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) written as \n, \t, \r, \xHH or \uHHHH, each byte that is not
// part of well-formed UTF-8 as \xHH, and, in a run over several files (but
// on Windows, where it separates folders), a backslash as \\. No file name
// can then pass for a line of the report, move the cursor, or read as another.
std::string escaped_path(const std::string& path);
// The end of escaped_path(path) within longest bytes, after "..." when it
// was cut, and cut between whole escapes.
std::string escaped_tail(const std::string& path, std::size_t longest);
// From now on, backslashes in paths are escaped, as a run over several files needs them.
void print_paths_escaped(bool escaped);
