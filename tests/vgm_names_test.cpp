// The names taken as VGM logs, plain or gzip-compressed.
#include <gtest/gtest.h>

#include "io/vgm_names.h"

namespace {

TEST(VgmNames, MatchesEndingsInAnyCase) {
  for (const char* name : {"a.vgm", "a.VGM", "a.vGz", ".vgz", "dir.vgm/a.vgz"}) EXPECT_TRUE(has_vgm_name(name)) << name;
  for (const char* name : {"a.vgm.bak", "avgm", "a.vg", "", "a.vgm/b"}) EXPECT_FALSE(has_vgm_name(name)) << name;
}

}  // namespace
