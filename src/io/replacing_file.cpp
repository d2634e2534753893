#include "io/replacing_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <random>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/file_system.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The temporary files a signal handler removes: at most one per chip. The
// paths are written before the slot is marked in use, so that the handler
// only ever reads whole paths, and it calls nothing but unlink.
constexpr int kCleanupSlots = 4;
constexpr std::size_t kLongestPath = 4096;
char cleanup_paths[kCleanupSlots][kLongestPath];
volatile std::sig_atomic_t cleanup_in_use[kCleanupSlots];

// A temporary name keeps at most this much of the final file name, so that it
// stays within the file system's limit on a name (255 bytes as a rule).
constexpr std::size_t kKeptNameLength = 120;

#ifndef _WIN32
extern "C" void remove_temporary_files_and_end(int signal_number) {
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    if (cleanup_in_use[slot] != 0) unlink(cleanup_paths[slot]);
  }
  // The handler was installed with SA_RESETHAND: raised again, the signal
  // takes its default action once the handler returns.
  raise(signal_number);
}

void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_files_and_end;
    action.sa_flags = static_cast<int>(SA_RESETHAND);  // 0x80000000 in an int field
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}
#else
void install_cleanup_handlers() {}
#endif

int take_cleanup_slot(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    if (cleanup_in_use[slot] != 0) continue;
    std::memcpy(cleanup_paths[slot], path.c_str(), path.size() + 1);
    // The path is whole before the handler may see the slot in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup_in_use[slot] = 1;
    return slot;
  }
  return -1;
}

void release_cleanup_slot(int slot) {
  if (slot >= 0) cleanup_in_use[slot] = 0;
}

// "dir/.name.tickdump-PID-RANDOM" beside "dir/name".
std::string temporary_name(const std::string& final_path, std::uint64_t random) {
  const std::size_t name_start = final_path.find_last_of(
#ifdef _WIN32
      "/\\"
#else
      "/"
#endif
  );
  const std::size_t start = name_start == std::string::npos ? 0 : name_start + 1;
  const std::string_view name = std::string_view(final_path).substr(start, kKeptNameLength);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tickdump-%lu-%016llx", static_cast<unsigned long>(
#ifdef _WIN32
                                                                      _getpid()
#else
                                                                      getpid()
#endif
                                                                          ),
                static_cast<unsigned long long>(random));
  return final_path.substr(0, start) + "." + std::string(name) + suffix;
}

// The random part of a temporary name. Where the system offers no random
// device, the clock and the process id still make a name no other run picks
// at the same moment; a name taken anyway is skipped by the exclusive create.
std::uint64_t random_seed() {
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    return now ^ (static_cast<std::uint64_t>(device()) << 32U) ^ device();
  } catch (const std::exception&) {
    return now;
  }
}

int create_exclusively(const std::string& path) {
#ifdef _WIN32
  return _wopen(file_system_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

}  // namespace

ReplacingFile::ReplacingFile(std::string final_path) : final_path_(std::move(final_path)) {
  install_cleanup_handlers();
  std::mt19937_64 random(random_seed());
  // Another run's file of the same name is left alone: pick another name.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_path_ = temporary_name(final_path_, random());
    cleanup_slot_ = take_cleanup_slot(temporary_path_);
    errno = 0;
    fd_ = create_exclusively(temporary_path_);
    if (fd_ >= 0) return;
    const int reason = errno != 0 ? errno : EIO;
    forget_temporary();
    if (reason != EEXIST) {
      fail(reason);
      return;
    }
  }
  fail(EEXIST);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) {
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
  }
  remove_temporary();
}

bool ReplacingFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

bool ReplacingFile::write(std::span<const std::uint8_t> bytes) {
  if (error_ != 0) return false;
  while (!bytes.empty()) {
#ifdef _WIN32
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1U << 30));
    const int written = _write(fd_, bytes.data(), static_cast<unsigned>(chunk));
#else
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
#endif
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(written < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplacingFile::close() {
  if (fd_ < 0) return error_ == 0;
#ifdef _WIN32
  const int closed = _close(fd_);
#else
  const int closed = ::close(fd_);
#endif
  fd_ = -1;
  if (closed != 0) return fail(errno);
  return error_ == 0;
}

bool ReplacingFile::check_final_name() {
  if (error_ != 0) return false;
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(file_system_path(final_path_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return fail(EISDIR);
  }
#else
  struct stat status {};
  if (lstat(final_path_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return fail(EISDIR);
#endif
  return true;
}

bool ReplacingFile::replace() {
  if (error_ != 0 || fd_ >= 0) return fail(EIO);
#ifdef _WIN32
  if (MoveFileExW(file_system_path(temporary_path_).c_str(), file_system_path(final_path_).c_str(),
                  MOVEFILE_REPLACE_EXISTING) == 0) {
    return fail(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
  }
#else
  if (std::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) return fail(errno);
#endif
  forget_temporary();
  return true;
}

void ReplacingFile::remove_temporary() {
  if (temporary_path_.empty()) return;
#ifdef _WIN32
  _wunlink(file_system_path(temporary_path_).c_str());
#else
  unlink(temporary_path_.c_str());
#endif
  forget_temporary();
}

void ReplacingFile::forget_temporary() {
  release_cleanup_slot(cleanup_slot_);
  cleanup_slot_ = -1;
  temporary_path_.clear();
}

void ignore_file_size_signal() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}
