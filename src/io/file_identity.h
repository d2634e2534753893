#pragma once
// What the file system knows a file by, whatever path names it: its device
// and inode, or on Windows its volume's serial number and its file index.
// Two paths reach one file when they give one identity.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// The identity of the file or folder path reaches, links followed; none
// when it cannot be reached.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);
// The identity of the entry path names itself: a symbolic link (a reparse
// point on Windows) is not followed.
std::optional<FileIdentity> entry_identity(const std::filesystem::path& path);
