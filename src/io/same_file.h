#pragma once
// Keys that are equal when two paths name one file, as the file system
// tells files apart, for files that need not exist yet (the outputs of a run):
// - the folder by its identity (file_identity.h), so that a folder reached
//   through a symbolic link, a junction, a bind mount, "." or ".." is one;
// - the name within it as that folder compares names. A folder that finds
//   one of its own entries under the entry's name with the case of its
//   ASCII letters swapped ignores letter case, as FAT and exFAT volumes,
//   case-folding ext4 folders and the default volumes of macOS and Windows
//   do: its names are compared in upper case, letters outside ASCII too
//   ("Ä" is "ä"). Elsewhere names are compared byte for byte. A folder that
//   shows no entry with an ASCII letter is taken to compare as the system's
//   usual volumes do: without case on Windows and macOS, with it elsewhere.
// A folder that cannot be reached keys its names by their absolute spelling.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_identity.h"

class SameFileKeys {
 public:
  SameFileKeys();

  // Learns how the folder that holds entry, an existing file or folder,
  // compares names. Every folder is learnt before its first key is asked for.
  void learn(const std::string& entry);
  // The key of path, a file that need not exist, named by UTF-8 bytes.
  std::string key(const std::string& path);

 private:
  const std::optional<FileIdentity>& identity_of_folder(const std::string& folder);
  bool ignores_case(const FileIdentity& folder) const;

  std::string working_folder_;
  std::map<std::string, std::optional<FileIdentity>> folders_;  // by the folder's spelling
  std::map<FileIdentity, bool> ignores_case_;                    // by the folder's identity, once learnt
};

// name in upper case, as a folder that ignores letter case compares it:
// each character by its simple upper-case mapping (the file system's own
// table on Windows, the C library's Unicode table elsewhere); bytes that are
// not UTF-8 stay as they are.
std::string name_in_upper_case(std::string_view name);
