#include "io/same_file.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "io/file_system.h"
#include "io/system_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif
#endif

namespace {

#if defined(_WIN32) || defined(__APPLE__)
constexpr bool kUsualVolumesIgnoreCase = true;
#else
constexpr bool kUsualVolumesIgnoreCase = false;
#endif

// Where the last part of path starts: after its last separator.
std::size_t name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of(system_file::kSeparators);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

char swapped_ascii_case(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// True when the folder that holds entry finds it under its name with the
// case of its ASCII letters swapped, false when it finds nothing there or
// another file; none when the name has no ASCII letter or entry is not there.
std::optional<bool> finds_swapped_case(const std::string& entry) {
  std::string swapped = entry;
  for (std::size_t i = name_start(entry); i < swapped.size(); ++i) swapped[i] = swapped_ascii_case(swapped[i]);
  if (swapped == entry) return std::nullopt;
  const std::optional<FileIdentity> own = entry_identity(file_system_path(entry));
  if (!own) return std::nullopt;
  return entry_identity(file_system_path(swapped)) == own;
}

void append_number(std::string& key, std::uint64_t number) {
  for (unsigned shift = 0; shift < 64; shift += 8) key += static_cast<char>(number >> shift & 0xFFU);
}

std::string current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : generic_utf8_path(folder);
}

}  // namespace

SameFileKeys::SameFileKeys() : working_folder_(current_folder()) {}

void SameFileKeys::learn(const std::string& entry) {
  const std::optional<FileIdentity>& folder = identity_of_folder(entry.substr(0, name_start(entry)));
  if (!folder || ignores_case_.contains(*folder)) return;
  if (const std::optional<bool> ignores = finds_swapped_case(entry)) ignores_case_.emplace(*folder, *ignores);
}

std::string SameFileKeys::key(const std::string& path) {
  const std::size_t start = name_start(path);
  const std::string_view name = std::string_view(path).substr(start);
  const std::optional<FileIdentity>& folder = identity_of_folder(path.substr(0, start));
  if (!folder) {
    // Written nowhere: such a file cannot be created.
    const std::string absolute =
        generic_utf8_path((file_system_path(working_folder_) / file_system_path(path)).lexically_normal());
    return "?" + (kUsualVolumesIgnoreCase ? name_in_upper_case(absolute) : absolute);
  }
  std::string key(1, '=');
  append_number(key, folder->first);
  append_number(key, folder->second);
  key += ignores_case(*folder) ? name_in_upper_case(name) : std::string(name);
  return key;
}

const std::optional<FileIdentity>& SameFileKeys::identity_of_folder(const std::string& folder) {
  auto known = folders_.find(folder);
  if (known == folders_.end()) {
    known = folders_.emplace(folder, file_identity(file_system_path(folder.empty() ? "." : folder))).first;
  }
  return known->second;
}

bool SameFileKeys::ignores_case(const FileIdentity& folder) const {
  const auto learnt = ignores_case_.find(folder);
  return learnt != ignores_case_.end() ? learnt->second : kUsualVolumesIgnoreCase;
}

#ifdef _WIN32
// LCMapStringEx upper-cases by the file system's rules unless asked for
// linguistic ones: the table CompareStringOrdinal ignores case by.
std::string name_in_upper_case(std::string_view name) {
  const std::wstring wide = file_system_path(std::string(name)).native();
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length, nullptr,
                    nullptr, 0) != length) {
    return std::string(name);
  }
  return generic_utf8_path(std::filesystem::path(upper));
}
#else
namespace {

// A locale whose characters are Unicode in UTF-8, whatever the user's
// locale is; none where the C library has none.
locale_t utf8_locale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
      const locale_t found = newlocale(LC_CTYPE_MASK, name, locale_t{});
      if (found != locale_t{}) return found;
    }
    return locale_t{};
  }();
  return locale;
}

// While one lives, this thread's character functions work in locale.
class LocaleInUse {
 public:
  explicit LocaleInUse(locale_t locale) : previous_(uselocale(locale)) {}
  ~LocaleInUse() { uselocale(previous_); }
  LocaleInUse(const LocaleInUse&) = delete;
  LocaleInUse& operator=(const LocaleInUse&) = delete;

 private:
  locale_t previous_;
};

// The character at the start of bytes in upper case, and its length in
// bytes; a length of 0 when bytes start no character.
std::pair<std::string, std::size_t> upper_case_character(std::string_view bytes) {
  std::mbstate_t in{};
  wchar_t character = 0;
  const std::size_t length = std::mbrtowc(&character, bytes.data(), bytes.size(), &in);
  if (length == 0 || length > bytes.size()) return {{}, 0};
  char upper[MB_LEN_MAX];
  std::mbstate_t out{};
  const std::size_t written =
      std::wcrtomb(upper, static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(character))), &out);
  if (written > sizeof upper) return {std::string(bytes.substr(0, length)), length};
  return {std::string(upper, written), length};
}

}  // namespace

std::string name_in_upper_case(std::string_view name) {
  const locale_t utf8 = utf8_locale();
  std::string upper;
  if (utf8 == locale_t{}) {
    for (const char c : name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return upper;
  }
  const LocaleInUse in_use(utf8);
  while (!name.empty()) {
    auto [character, length] = upper_case_character(name);
    if (length == 0) {
      upper += name.front();
      name.remove_prefix(1);
      continue;
    }
    upper += character;
    name.remove_prefix(length);
  }
  return upper;
}
#endif
