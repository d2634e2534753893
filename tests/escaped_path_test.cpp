// How names are shown in the report and on the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/escaped_path.h"

namespace {

TEST(EscapedPath, ControlsAndBadBytesAreEscapedAndTheRestShownAsItIs) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain/song.vgm", "plain/song.vgm"},
      {"tab\there", "tab\\there"},
      {"new\nline\rreturn", "new\\nline\\rreturn"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"bell\x07" "esc\x1B[2J", "bell\\x07esc\\x1B[2J"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B" "2J", "csi\\u009B2J"},           // a C1 control, as UTF-8
      {"raw\x9B", "raw\\x9B"},                        // a lone byte that starts no character
      {"latin1-\xE9t\xE9", "latin1-\\xE9t\\xE9"},
      {"cut\xE2\x80", "cut\\xE2\\x80"},                // a character cut short
      {"overlong\xC0\xAF", "overlong\\xC0\\xAF"},
      {"overlong3\xE0\x80\xAF", "overlong3\\xE0\\x80\\xAF"},  // "/" in three bytes
      {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80"},
      {"rlo\xE2\x80\xAEgpj.exe", "rlo\\u202Egpj.exe"},
      {"isolate\xE2\x81\xA6x\xE2\x81\xA9", "isolate\\u2066x\\u2069"},
      {"caf\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x8E\xB5"},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped_path(c.name), c.shown) << c.shown;
}

// Every bidirectional formatting character is escaped, and the README and
// the man page name them all.
TEST(EscapedPath, BidirectionalFormattingCharacters) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"\xD8\x9C", "\\u061C"},  // Arabic letter mark
      {"\xE2\x80\x8E", "\\u200E"},  // left-to-right mark
      {"\xE2\x80\x8F", "\\u200F"},  // right-to-left mark
      {"\xE2\x80\xAA", "\\u202A"},  // left-to-right embedding, the first of U+202A to U+202E
      {"\xE2\x80\xAE", "\\u202E"},  // right-to-left override, the last
      {"\xE2\x81\xA6", "\\u2066"},  // left-to-right isolate, the first of U+2066 to U+2069
      {"\xE2\x81\xA9", "\\u2069"},  // pop directional isolate, the last
      {"\xE2\x80\x8D", "\xE2\x80\x8D"},  // zero-width joiner: no direction, shown as it is
      {"\xE2\x81\xAA", "\xE2\x81\xAA"},  // U+206A, past the isolates: shown as it is
  };
  for (const Case& c : cases) EXPECT_EQ(escaped_path("a" + c.name + "b"), "a" + c.shown + "b") << c.shown;
  const std::filesystem::path source(TICKDUMP_SOURCE_DIR);
  for (const char* document : {"README.md", "doc/tickdump.1.in"}) {
    std::ifstream in(source / document);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\n', ' ');
    for (const char* named : {"U+061C", "U+200E", "U+200F", "U+202A to U+202E", "U+2066 to U+2069"}) {
      EXPECT_NE(text.find(named), std::string::npos) << document << ": " << named;
    }
  }
}

TEST(EscapedPath, BackslashesAreDoubledInARunOverSeveralFiles) {
  EXPECT_EQ(escaped_path("a\\b"), "a\\b");
  print_paths_escaped(true);
  EXPECT_EQ(escaped_path("a\\b"), "a\\\\b");
  print_paths_escaped(false);
}

TEST(EscapedTail, CutsBetweenWholeEscapesFromTheLeft) {
  EXPECT_EQ(escaped_tail("short.vgm", 20), "short.vgm");
  EXPECT_EQ(escaped_tail("a-long-folder/song.vgm", 12), ".../song.vgm");
  // "\u202E" is six bytes: the cut leaves it whole or out, never a part of it.
  const std::string name = "wxyz\xE2\x80\xAE" "abc";
  EXPECT_EQ(escaped_tail(name, 13), "wxyz\\u202Eabc");
  EXPECT_EQ(escaped_tail(name, 12), "...\\u202Eabc");
  for (std::size_t longest = 6; longest < 12; ++longest) EXPECT_EQ(escaped_tail(name, longest), "...abc") << longest;
  EXPECT_EQ(escaped_tail("\x9B\x9B\x9B", 9), "...\\x9B");
}

}  // namespace
