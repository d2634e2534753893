#pragma once
// The input files a folder holds: every regular file below it, at any depth,
// whose name ends in ".vgm" or ".vgz" (or ".psg", as FileNameTest chooses)
// in any letter case, in byte order of their UTF-8 paths, so that a run over
// the same folder goes the same way on every system. Symbolic links met inside the folder are followed to files
// but not to folders, so that a link to an ancestor cannot loop; the folder
// named by the caller is followed if it is a link, since that is the folder
// asked for. A folder met a second time (a bind mount, a junction, the same
// folder named twice) is listed only the first time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// A folder that could not be read, or an entry that could not be named.
struct PathFailure {
  std::string path;  // UTF-8
  std::error_code error;
};

// What was met in a folder and left alone: never read, never followed.
enum class SkippedKind : std::uint8_t { fifo, device, socket, folder_link, seen_folder, other };
inline constexpr std::size_t kSkippedKinds = 6;

struct SkippedEntries {
  std::string folder;                             // UTF-8
  std::array<unsigned, kSkippedKinds> counts{};  // by SkippedKind
};

struct FolderListing {
  std::vector<std::string> files;         // UTF-8, '/' between parts, sorted byte by byte
  std::vector<PathFailure> failures;      // sorted by path
  std::vector<SkippedEntries> skipped;    // one per folder that had any, sorted by folder
};

// True when path names a folder, or a symbolic link to one.
bool is_folder(const std::string& path);

// The folders listed so far in a run, by their file system identity (device
// and inode, or volume and file index on Windows).
using ListedFolders = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The VGM files below folder (a UTF-8 path), the folders on the way that
// could not be read, and what was skipped; a folder that cannot be read at
// all is the one failure. Folders already in listed are skipped, and those
// read are added to it.
FolderListing list_vgm_files(const std::string& folder, ListedFolders& listed);
FolderListing list_vgm_files(const std::string& folder);

// True for the names of the files a listing takes: has_vgm_name by default.
using FileNameTest = bool (*)(std::string_view name);

// The same, for the files whose names pass taken (has_psg_name: PSG files).
FolderListing list_files(const std::string& folder, ListedFolders& listed, FileNameTest taken);
