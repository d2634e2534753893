/*
 * Pins how output names are derived from an input path. build_output_names fills the single name
 * and both dual names in the state, and output_names later picks among them by the dual flag.
 * name_for_outputs is tested apart: it swaps a gzip file's .vgz ending for a .vgm one.
 */
#include <gtest/gtest.h>

#include "convert/output_names.h"

namespace {

TEST(BuildOutputNames, CutsAtFirstDotVgm) {
  struct Case {
    const char* input;
    const char* base;
  };
  // Everything from the first ".vgm" on is dropped; without a match the whole input is the base,
  // so "SONG.VGM" gives "SONG.VGM.psg".
  const Case cases[] = {
      {"song.vgm", "song"},
      {"music/a.vgm.old/b.vgm", "music/a"},  // the first occurrence, even in a directory
      {"SONG.VGM", "SONG.VGM"},              // case-sensitive
      {"tune", "tune"},
      {"a.vg", "a.vg"},
      {".vgm", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    ConversionState state;
    build_output_names(state, c.input);
    const std::string base = c.base;
    // All three names are filled whatever the chip count, which need not be known yet.
    EXPECT_EQ(state.single_name, base + ".psg") << c.input;
    EXPECT_EQ(state.dual_names[0], base + ".1.psg") << c.input;
    EXPECT_EQ(state.dual_names[1], base + ".2.psg") << c.input;
  }
}

TEST(OutputNames, OneFileForOneChipTwoForTwo) {
  ConversionState state;
  build_output_names(state, "song.vgm");
  const auto single = output_names(state);
  EXPECT_EQ(std::vector<std::string>(single.begin(), single.end()), (std::vector<std::string>{"song.psg"}));
  // Only the flag changes; the names built above are not rebuilt.
  state.dual = true;
  const auto dual = output_names(state);
  EXPECT_EQ(std::vector<std::string>(dual.begin(), dual.end()),
            (std::vector<std::string>{"song.1.psg", "song.2.psg"}));
}

}  // namespace

TEST(NameForOutputs, AGzipVgzIsNamedAsTheVgmItHolds) {
  struct Case {
    const char* path;
    bool gzip;
    const char* name;
  };
  // The ending is replaced only when the content is gzip and the path ends in a dot and vgz, so
  // "vgz" alone and "song.vgz.bak" stay as they are.
  const Case cases[] = {
      {"music/song.vgz", true, "music/song.vgm"},
      {"SONG.VGZ", true, "SONG.VGM"},
      {"Song.Vgz", true, "Song.VGM"},        // any other case: the capital ending
      {"song.vgz", false, "song.vgz"},       // not gzip: named as it is
      {"song.vgm", true, "song.vgm"},        // gzip under another name
      {"song.vgz.bak", true, "song.vgz.bak"},
      {".vgz", true, ".vgm"},
      {"vgz", true, "vgz"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_for_outputs(c.path, c.gzip), c.name) << c.path;
}
