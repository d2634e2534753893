#pragma once
// Files named by the UTF-8 paths the program works with. On Windows the C
// runtime's narrow functions take the ANSI code page, which cannot name every
// file, so paths go through their UTF-16 form there; elsewhere the bytes of a
// path are used as they are.

#include <cstdio>
#include <filesystem>
#include <string>

std::filesystem::path file_system_path(const std::string& path);

// std::fopen, for a path of any characters.
std::FILE* open_file(const std::string& path, const char* mode);

// The UTF-8 string of a path the file system gave (a folder's entries), in
// the generic form, with '/' between its parts on every system.
std::string generic_utf8_path(const std::filesystem::path& path);
