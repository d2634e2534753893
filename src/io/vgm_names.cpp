/*
 * Compares the end of a name with lower-case endings; only the name's letters are folded, so an
 * ending given here must already be lower case.
 */
#include "io/vgm_names.h"

#include <algorithm>
#include <array>

namespace {

// Relies on the order of kVgmEndings: ".vgz" must stay second.
constexpr std::string_view kVgzEnding = kVgmEndings[1];
constexpr std::string_view kPsgEnding = ".psg";

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_any_case(std::string_view name, std::string_view lower_ending) {
  // For a shorter name the subtraction below would wrap around and substr would throw.
  if (name.size() < lower_ending.size()) return false;
  const std::string_view end = name.substr(name.size() - lower_ending.size());
  return std::equal(end.begin(), end.end(), lower_ending.begin(), [](char a, char b) { return lower_ascii(a) == b; });
}

}  // namespace

bool has_vgm_name(std::string_view name) {
  return std::any_of(kVgmEndings.begin(), kVgmEndings.end(),
                     [name](std::string_view ending) { return ends_with_any_case(name, ending); });
}

bool has_vgz_name(std::string_view name) { return ends_with_any_case(name, kVgzEnding); }

bool has_psg_name(std::string_view name) { return ends_with_any_case(name, kPsgEnding); }
