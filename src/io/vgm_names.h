#pragma once
// Which file names are VGM logs: ".vgm", and ".vgz" for the gzip-compressed
// ones, in any letter case. The folder listing takes files by these names,
// and the naming of outputs turns a ".vgz" into the ".vgm" it holds. The
// conversion back to VGM takes ".psg" files the same way. Includes nothing
// of the project.

#include <array>
#include <string_view>

// The endings of VGM logs' names, in lower case.
inline constexpr std::array<std::string_view, 2> kVgmEndings{".vgm", ".vgz"};

// True when name ends in ".vgm" or ".vgz", in any letter case.
bool has_vgm_name(std::string_view name);
// True when name ends in ".vgz", in any letter case.
bool has_vgz_name(std::string_view name);
// True when name ends in ".psg", in any letter case.
bool has_psg_name(std::string_view name);
