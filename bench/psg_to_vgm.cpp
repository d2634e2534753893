// Converts one or two PSG files into a VGM file with the library that
// --to-vgm calls, and reports how long the conversion took apart from
// the reading and writing: time the whole program against `cat` on the same
// PSG for the figure a user sees.
//
//   psg_to_vgm OUT.vgm CHIP1.psg [CHIP2.psg] [--rate HZ] [--repeat N] [--title TEXT]
//
// --repeat converts N times in one process and reports the first and the fastest;
// --title writes a GD3 tag that holds TEXT (none by default).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "to_vgm/vgm_from_psg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  std::string output;
  std::vector<std::string> inputs;
  to_vgm::VgmSettings settings;
  long repeat = 1;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--rate" || arg == "--repeat" || arg == "--title") && i + 1 < argc) {
      const char* value = argv[++i];
      if (arg == "--rate") options.settings.frame_rate = std::strtod(value, nullptr);
      if (arg == "--repeat") options.repeat = std::max(1L, std::strtol(value, nullptr, 10));
      if (arg == "--title") options.settings.title = value;
    } else if (options.output.empty()) {
      options.output = arg;
    } else {
      options.inputs.push_back(arg);
    }
  }
  return !options.output.empty() && !options.inputs.empty() && options.inputs.size() <= 2;
}

bool read_file(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

to_vgm::VgmConversion convert(const std::vector<Bytes>& psgs, const to_vgm::VgmSettings& settings) {
  if (psgs.size() == 1) return to_vgm::vgm_from_psg(psgs[0], settings);
  return to_vgm::vgm_from_psg(psgs[0], psgs[1], settings);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: psg_to_vgm OUT.vgm CHIP1.psg [CHIP2.psg] [--rate HZ] [--repeat N] [--title TEXT]\n");
    return 2;
  }
  std::vector<Bytes> psgs(options.inputs.size());
  for (std::size_t i = 0; i < psgs.size(); ++i) {
    if (!read_file(options.inputs[i], psgs[i])) {
      std::fprintf(stderr, "cannot read %s\n", options.inputs[i].c_str());
      return 1;
    }
  }
  to_vgm::VgmConversion conversion;
  std::vector<double> times;
  for (long run = 0; run < options.repeat; ++run) {
    conversion = {};  // freed before the next run, as a program that converts once has no memory to reuse
    const auto start = std::chrono::steady_clock::now();
    conversion = convert(psgs, options.settings);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  if (!conversion.failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", options.inputs[conversion.failed_input].c_str(), conversion.failure.c_str());
    return 1;
  }
  if (!write_file(options.output, conversion.vgm)) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return 1;
  }
  std::size_t in_bytes = 0;
  for (const Bytes& psg : psgs) in_bytes += psg.size();
  // The first run also faults in the output's fresh memory; later runs of
  // a size that the allocator keeps (below 32 MB with glibc) reuse it.
  const double fastest = *std::min_element(times.begin(), times.end());
  std::fprintf(stderr, "psg_to_vgm: %zu bytes of PSG into %zu bytes of VGM in %.1f ms the first time, %.1f ms at the "
               "fastest (%.0f MB/s of PSG)\n", in_bytes, conversion.vgm.size(), times.front() * 1e3, fastest * 1e3,
               static_cast<double>(in_bytes) / fastest / 1e6);
  return 0;
}
