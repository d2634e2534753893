#include "io/input_paths.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>

#include "io/file_identity.h"
#include "io/file_system.h"
#include "io/vgm_names.h"

namespace fs = std::filesystem;

namespace {

// On Windows a name of unpaired UTF-16 surrogates has no UTF-8 form, and the
// conversion throws; elsewhere the bytes of a name are its UTF-8 form as they are.
bool to_utf8(const fs::path& path, std::string& utf8) {
  try {
    utf8 = generic_utf8_path(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// What an entry that is neither a regular file nor a folder is.
SkippedKind kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo:
      return SkippedKind::fifo;
    case fs::file_type::block:
    case fs::file_type::character:
      return SkippedKind::device;
    case fs::file_type::socket:
      return SkippedKind::socket;
    default:
      return SkippedKind::other;
  }
}

// Walks the folders with a list of those still to read rather than by
// recursion, so that the depth of a tree costs no stack.
class FolderWalk {
 public:
  FolderWalk(const fs::path& root, ListedFolders& listed, FileNameTest taken)
      : root_(root), pending_{root}, listed_(listed), taken_(taken) {}

  FolderListing run() {
    while (!pending_.empty()) {
      const fs::path folder = std::move(pending_.back());
      pending_.pop_back();
      read_folder(folder);
    }
    std::sort(listing_.files.begin(), listing_.files.end());
    std::sort(listing_.failures.begin(), listing_.failures.end(),
              [](const PathFailure& a, const PathFailure& b) { return a.path < b.path; });
    for (auto& [folder, counts] : skipped_) listing_.skipped.push_back({folder, counts});
    return std::move(listing_);
  }

 private:
  void read_folder(const fs::path& folder) {
    if (const auto identity = file_identity(folder); identity && !listed_.insert(*identity).second) {
      // The folder named a second time is told of under its own name.
      return skip(folder == root_ ? folder : folder.parent_path(), SkippedKind::seen_folder);
    }
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) take(*entry);
    if (error) fail(folder, error);
  }

  // Regular files are taken, folders read, links followed to files only;
  // anything else is counted and left alone.
  void take(const fs::directory_entry& entry) {
    bool link = false;
    const fs::file_type type = followed_type(entry, link);
    if (type == fs::file_type::directory && !link) return pending_.push_back(entry.path());
    if (type == fs::file_type::directory) return skip(entry.path().parent_path(), SkippedKind::folder_link);
    // A broken link is listed: reading it names what is wrong.
    const bool readable = type == fs::file_type::regular || type == fs::file_type::not_found;
    if (!readable) return skip(entry.path().parent_path(), kind_of(type));
    std::string utf8;
    if (!to_utf8(entry.path(), utf8)) {
      return fail(entry.path().parent_path(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (taken_(utf8)) listing_.files.push_back(std::move(utf8));
  }

  // The type of what entry names, links followed, and whether it is a link.
  // The listing tells the type of most entries itself (d_type), so that a
  // regular file or a folder costs no call to the system.
  static fs::file_type followed_type(const fs::directory_entry& entry, bool& link) {
    std::error_code ignored;
    link = entry.is_symlink(ignored);
    if (!link && entry.is_regular_file(ignored)) return fs::file_type::regular;
    if (!link && entry.is_directory(ignored)) return fs::file_type::directory;
    return entry.status(ignored).type();
  }

  void skip(const fs::path& folder, SkippedKind kind) {
    std::string utf8;
    if (!to_utf8(folder, utf8)) utf8.assign(1, '?');
    ++skipped_[utf8][static_cast<std::size_t>(kind)];
  }

  void fail(const fs::path& path, std::error_code error) {
    std::string utf8;
    if (!to_utf8(path, utf8)) utf8.assign(1, '?');
    listing_.failures.push_back({std::move(utf8), error});
  }

  fs::path root_;
  std::vector<fs::path> pending_;
  ListedFolders& listed_;
  FileNameTest taken_;
  FolderListing listing_;
  std::map<std::string, std::array<unsigned, kSkippedKinds>> skipped_;  // in byte order of the folders
};

}  // namespace

bool is_folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(file_system_path(path), error);
}

FolderListing list_vgm_files(const std::string& folder, ListedFolders& listed) {
  return list_files(folder, listed, has_vgm_name);
}

FolderListing list_files(const std::string& folder, ListedFolders& listed, FileNameTest taken) {
  return FolderWalk(file_system_path(folder), listed, taken).run();
}

FolderListing list_vgm_files(const std::string& folder) {
  ListedFolders listed;
  return list_vgm_files(folder, listed);
}
