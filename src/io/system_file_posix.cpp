/*
 * Wraps the POSIX calls so that failures come back as errno values, or stay in errno where a
 * descriptor or a count is returned.
 */
#include "io/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace system_file {

const std::string_view kSeparators = "/";

// Asked once: a call to the system for each temporary name otherwise.
unsigned long process_id() {
  static const unsigned long id = static_cast<unsigned long>(getpid());
  return id;
}

int create_exclusively(const std::string& path) {
  // O_EXCL fails with EEXIST on a name already taken, the one error that makes ReplacingFile try
  // another name.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::ptrdiff_t write_some(int fd, const std::uint8_t* bytes, std::size_t size) { return ::write(fd, bytes, size); }

int close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

void remove(const std::string& path) { unlink(path.c_str()); }

bool is_directory(const std::string& path) {
  struct stat status {};
  // lstat looks at a link itself, so a link to a directory gives false, as does a path that cannot
  // be examined.
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int rename_over(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace system_file
