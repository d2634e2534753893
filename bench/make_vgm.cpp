// Writes a realistic VGM log of about the given size for the benchmark (see
// song_generator.h).
//
//   make_vgm OUTPUT BYTES [50|60] [single|dual] [ssg|sn]
//   make_vgm OUTPUT BYTES wide
//
// "wide" writes a two-chip file whose output is over 100 times its size;
// "ssg" the same music as without it, on the SSG of a YM2203 (for --ssg);
// "sn" music of as many writes a frame on an SN76489 (for --sn76489).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "song_generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: make_vgm OUTPUT BYTES [50|60] [single|dual] [ssg|sn] | make_vgm OUTPUT BYTES wide\n");
    return 1;
  }
  const std::size_t target = std::strtoull(argv[2], nullptr, 10);
  const std::string shape = argc > 3 ? argv[3] : "";
  if (shape == "wide") return save_file(argv[1], bench::wide_song(target)) ? 0 : 1;
  const bool dual = argc > 4 && std::string(argv[4]) == "dual";
  const bool ssg = argc > 5 && std::string(argv[5]) == "ssg";
  const bool sn = argc > 5 && std::string(argv[5]) == "sn";
  return save_file(argv[1], bench::realistic_song(target, shape == "60", dual, 12345, ssg, sn)) ? 0 : 1;
}
