#include "io/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifdef __APPLE__
#include <sys/stdio.h>  // renamex_np
#endif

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

namespace {

// A second name for the file, which link refuses where one exists, then the
// first name dropped: for file systems that cannot rename without replacing.
int link_then_unlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// The file system cannot make the move refuse an existing name.
[[maybe_unused]] bool refuses_the_question(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

int rename_without_replacing(const std::string& from, const std::string& to) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!refuses_the_question(errno)) return errno;
#elif defined(__APPLE__)
  if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (!refuses_the_question(errno)) return errno;
#endif
  return link_then_unlink(from, to);
}

}  // namespace system_file
