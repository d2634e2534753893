#pragma once
// The input files a folder holds: every file below it, at any depth, whose
// name ends in ".vgm" or ".vgz" in any letter case, in byte order of their
// UTF-8 paths, so that a run over the same folder goes the same way on every
// system. Symbolic links met inside the folder are followed to files but not
// to folders, so that a link to an ancestor cannot loop; the folder named by
// the caller is followed if it is a link, since that is the folder asked for.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A folder that could not be read, or an entry that could not be named.
struct PathFailure {
  std::string path;  // UTF-8
  std::error_code error;
};

struct FolderListing {
  std::vector<std::string> files;     // UTF-8, '/' between parts, sorted byte by byte
  std::vector<PathFailure> failures;  // in the order they were met
};

// True when path names a folder, or a symbolic link to one.
bool is_folder(const std::string& path);

// True when name ends in ".vgm" or ".vgz", in any letter case.
bool has_vgm_name(std::string_view name);
// True when name ends in ".vgz", in any letter case.
bool has_vgz_name(std::string_view name);

// The VGM files below folder (a UTF-8 path), and the folders on the way that
// could not be read; a folder that cannot be read at all is the one failure.
FolderListing list_vgm_files(const std::string& folder);
