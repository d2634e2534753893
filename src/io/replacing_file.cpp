/*
 * Creates a file under a random temporary name, writes the bytes to it and renames it to the final
 * name. Callers write, then close, then call replace or place_without_replacing, which both refuse
 * while fd_ is open. The first error stays in error_ and makes later steps return false; without a
 * successful rename, the destructor removes the temporary file.
 */
#include "io/replacing_file.h"

#include <cerrno>

#include "io/cleanup_list.h"
#include "io/system_file.h"
#include "io/temporary_name.h"

ReplacingFile::ReplacingFile(std::string final_path) : final_path_(std::move(final_path)) {
  // Another run's file of the same name is left alone: pick another name.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_path_ =
        temporary_name(final_path_, system_file::kSeparators, system_file::process_id(), temporary_name_random());
    // Announced, then listed: once the handler has begun, no creation starts
    // and no slot of the list is written while it reads them.
    if (!begin_creating_temporary()) {
      temporary_path_.clear();
      fail(EINTR);
      return;
    }
    cleanup_slot_ = list_temporary(temporary_path_);
    errno = 0;
    fd_ = system_file::create_exclusively(temporary_path_);
    // Saved at once, since end_creating_temporary may change errno.
    const int reason = errno != 0 ? errno : EIO;
    end_creating_temporary();
    if (fd_ >= 0) return;
    // After EEXIST the name is another file's: forgetting it keeps the destructor from removing
    // that file.
    forget_temporary();
    if (reason != EEXIST) {
      fail(reason);
      return;
    }
  }
  fail(EEXIST);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) system_file::close(fd_);
  remove_temporary();
}

bool ReplacingFile::fail(int error) {
  // If a write fails with ENOSPC, a later replace() calls fail(EIO), yet error() still gives
  // ENOSPC.
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

bool ReplacingFile::write(std::span<const std::uint8_t> bytes) {
  if (error_ != 0) return false;
  while (!bytes.empty()) {
    const std::ptrdiff_t written = system_file::write_some(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as EIO, or the loop might never end.
    if (written <= 0) return fail(written < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplacingFile::close() {
  if (fd_ < 0) return error_ == 0;
  const int error = system_file::close(fd_);
  // Reset even when closing failed, so that the destructor does not close the descriptor again.
  fd_ = -1;
  if (error != 0) return fail(error);
  return error_ == 0;
}

bool ReplacingFile::check_final_name() {
  if (error_ != 0) return false;
  if (system_file::is_directory(final_path_)) return fail(EISDIR);
  return true;
}

bool ReplacingFile::replace() {
  // Calling this before close() records EIO for good: closing and retrying fails too.
  if (error_ != 0 || fd_ >= 0) return fail(EIO);
  const int error = system_file::rename_over(temporary_path_, final_path_);
  if (error != 0) return fail(error);
  forget_temporary();
  return true;
}

namespace {

BeforePlacingHook before_placing = nullptr;

}  // namespace

void set_before_placing_hook(BeforePlacingHook hook) { before_placing = hook; }

bool ReplacingFile::place_without_replacing() {
  if (error_ != 0 || fd_ >= 0) return fail(EIO);
  if (before_placing != nullptr) before_placing(final_path_);
  const int error = system_file::rename_without_replacing(temporary_path_, final_path_);
  if (error != 0) return fail(error);
  forget_temporary();
  return true;
}

void ReplacingFile::remove_temporary() {
  if (temporary_path_.empty()) return;
  // Removed before it is unlisted, so that a signal in between still finds the name listed.
  system_file::remove(temporary_path_);
  forget_temporary();
}

void ReplacingFile::forget_temporary() {
  unlist_temporary(cleanup_slot_);
  cleanup_slot_ = -1;
  temporary_path_.clear();
}
