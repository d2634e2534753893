#pragma once
// The system calls the replacing file needs, on POSIX (system_file_posix.cpp)
// and on Windows (system_file_windows.cpp, through the UTF-16 API so that
// every UTF-8 path can be named). Each returns 0 or an errno value, but for
// the calls that give a descriptor or a count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace system_file {

// The characters that end a directory in a path.
extern const std::string_view kSeparators;

unsigned long process_id();
// A new file that did not exist, for writing, with the permissions a plain
// create gives (0666 less the umask): its descriptor, or -1 with errno set.
int create_exclusively(const std::string& path);
// Bytes written (some, not always all), or -1 with errno set.
std::ptrdiff_t write_some(int fd, const std::uint8_t* bytes, std::size_t size);
int close(int fd);
void remove(const std::string& path);
// A directory, not a link to one, holds path.
bool is_directory(const std::string& path);
// Renames from over to, replacing a file or a symbolic link there.
int rename_over(const std::string& from, const std::string& to);
// Renames from to to unless something, a broken symbolic link too, holds
// that name: EEXIST then, and both are left as they were. The file system
// decides, so that a file created there a moment before is never replaced.
int rename_without_replacing(const std::string& from, const std::string& to);

}  // namespace system_file
