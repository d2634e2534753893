#include "io/input_paths.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <utility>

#include "io/file_system.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVgzEnding = ".vgz";
constexpr std::array<std::string_view, 2> kVgmEndings{".vgm", kVgzEnding};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_any_case(std::string_view name, std::string_view lower_ending) {
  if (name.size() < lower_ending.size()) return false;
  const std::string_view end = name.substr(name.size() - lower_ending.size());
  return std::equal(end.begin(), end.end(), lower_ending.begin(), [](char a, char b) { return lower_ascii(a) == b; });
}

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

// Walks the folders with a list of those still to read rather than by
// recursion, so that the depth of a tree costs no stack.
class FolderWalk {
 public:
  explicit FolderWalk(const fs::path& root) : pending_{root} {}

  FolderListing run() {
    while (!pending_.empty()) {
      const fs::path folder = std::move(pending_.back());
      pending_.pop_back();
      read_folder(folder);
    }
    std::sort(listing_.files.begin(), listing_.files.end());
    std::sort(listing_.failures.begin(), listing_.failures.end(),
              [](const PathFailure& a, const PathFailure& b) { return a.path < b.path; });
    return std::move(listing_);
  }

 private:
  void read_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) take(*entry);
    if (error) fail(folder, error);
  }

  // A link met on the way is followed to a file, never to a folder.
  void take(const fs::directory_entry& entry) {
    std::error_code ignored;
    const bool link = entry.is_symlink(ignored);
    const bool folder = entry.is_directory(ignored);
    if (folder && !link) pending_.push_back(entry.path());
    if (folder) return;
    std::string utf8;
    if (!to_utf8(entry.path(), utf8)) {
      return fail(entry.path().parent_path(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (has_vgm_name(utf8)) listing_.files.push_back(std::move(utf8));
  }

  void fail(const fs::path& path, std::error_code error) {
    std::string utf8;
    if (!to_utf8(path, utf8)) utf8.assign(1, '?');
    listing_.failures.push_back({std::move(utf8), error});
  }

  std::vector<fs::path> pending_;
  FolderListing listing_;
};

}  // namespace

bool is_folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(file_system_path(path), error);
}

bool has_vgm_name(std::string_view name) {
  return std::any_of(kVgmEndings.begin(), kVgmEndings.end(),
                     [name](std::string_view ending) { return ends_with_any_case(name, ending); });
}

bool has_vgz_name(std::string_view name) { return ends_with_any_case(name, kVgzEnding); }

FolderListing list_vgm_files(const std::string& folder) { return FolderWalk(file_system_path(folder)).run(); }
