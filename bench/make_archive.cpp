// Writes an archive of VGM files like a collection on disk, for timing runs
// over many files: 1,000 songs of 3 kB to 400 kB (most of them small, 61 MB
// in all), in five folders of twenty folders of ten, every third one
// gzip-compressed as .vgz, at 50 or 60 Hz, one in five for two chips.
//
//   make_archive OUTPUT_DIR

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gzip.h"
#include "song_generator.h"

namespace {

constexpr int kSongs = 1000;
constexpr double kSmallest = 3e3;
constexpr double kLargest = 400e3;
// Sizes spread from the smallest to the largest along (i / 999)^1.46 on a
// log scale: most songs are short, and the 1,000 come to 61 MB.
constexpr double kSpread = 1.46;

std::size_t song_size(int rank) {
  const double position = std::pow(rank / double{kSongs - 1}, kSpread);
  return static_cast<std::size_t>(kSmallest * std::pow(kLargest / kSmallest, position));
}

// "sys2/game07/3.vgz": the sizes shuffled over the folders.
std::string song_path(int index) {
  char path[64];
  std::snprintf(path, sizeof path, "sys%d/game%02d/%d.%s", index / 200, index / 10 % 20, index % 10,
                index % 3 == 0 ? "vgz" : "vgm");
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: make_archive OUTPUT_DIR\n");
    return 1;
  }
  const std::filesystem::path root = argv[1];
  std::vector<int> ranks(kSongs);
  std::iota(ranks.begin(), ranks.end(), 0);
  std::shuffle(ranks.begin(), ranks.end(), std::mt19937(2024));
  std::uint64_t vgm_bytes = 0;
  std::uint64_t disk_bytes = 0;
  for (int i = 0; i < kSongs; ++i) {
    const auto song = bench::realistic_song(song_size(ranks[static_cast<std::size_t>(i)]), i % 2 == 1, i % 5 == 0,
                                            static_cast<std::uint32_t>(i + 1));
    const auto file = i % 3 == 0 ? gzip(song, 9) : song;
    const std::filesystem::path path = root / song_path(i);
    std::filesystem::create_directories(path.parent_path());
    if (!save_file(path.string(), file)) return 1;
    vgm_bytes += song.size();
    disk_bytes += file.size();
  }
  std::printf("%d files, %.1f MB of VGM, %.1f MB on disk\n", kSongs, static_cast<double>(vgm_bytes) / 1e6,
              static_cast<double>(disk_bytes) / 1e6);
  return 0;
}
