// Renders one or two PSG files to a WAV file with the player's renderer, the
// same bytes as the web page's "Save WAV", and reports the speed: of
// render_wav, which holds the whole file in memory, and of the same samples
// rendered again piece by piece as a player does.
//
//   render_psg OUT.wav CHIP1.psg [CHIP2.psg] [--rate HZ] [--clock HZ]
//              [--sample-rate 44100|48000] [--mono] [--ym [--pin26-low]]

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/renderer.h"
#include "player/wav.h"

namespace {

struct Options {
  std::string output;
  std::vector<std::string> inputs;
  player::RenderSettings settings;
};

// Takes the argument after the option at i and moves i onto it, so that the loop in parse doesn't
// read the value again as a file name. The whole argument has to be a number above zero: "50"
// passes, while "50x" stops strtod at the x and is refused, as are an empty argument and "0".
bool parse_value(int argc, char** argv, int& i, double& value) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  value = std::strtod(argv[++i], &end);
  return end != argv[i] && *end == '\0' && value > 0;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    double value = 0;
    if (arg == "--mono") {
      options.settings.stereo = false;
    } else if (arg == "--ym") {
      options.settings.chip_kind = ay::ChipKind::ym2149;
    } else if (arg == "--pin26-low") {
      options.settings.pin26_low = true;
    } else if (arg == "--rate") {
      if (!parse_value(argc, argv, i, value)) return false;
      options.settings.frame_rate_hz = value;
    } else if (arg == "--clock" || arg == "--sample-rate") {
      if (!parse_value(argc, argv, i, value)) return false;
      (arg == "--clock" ? options.settings.clock_hz : options.settings.audio_rate) = static_cast<std::uint32_t>(value);
    } else if (options.output.empty()) {
      options.output = arg;
    } else {
      options.inputs.push_back(arg);
    }
  }
  return !options.output.empty() && !options.inputs.empty() && options.inputs.size() <= 2;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Stream buffer iterators copy the raw bytes, whitespace included. An empty file gives an empty
  // vector and still counts as read.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The flush hands the buffered bytes to the system, so a write that fails only then is still
  // reported. A file that didn't open fails here too, since its stream stays in the failed state.
  return static_cast<bool>(out.flush());
}

struct Timing {
  double wall;  // seconds
  double cpu;   // seconds of this process's processor time: steadier on a shared machine
};

// Runs from its construction, through the member initialisers below, and has no stop: elapsed only
// reads the clocks.
class Stopwatch {
 public:
  Timing elapsed() const {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start_;
    return {wall.count(), static_cast<double>(std::clock() - cpu_start_) / CLOCKS_PER_SEC};
  }

 private:
  std::chrono::steady_clock::time_point wall_start_ = std::chrono::steady_clock::now();
  std::clock_t cpu_start_ = std::clock();
};

// The same samples as the page's player makes them: into one small buffer, again and again.
Timing time_playback(std::vector<player::PsgSong> songs, player::RenderSettings settings, std::size_t sample_frames) {
  settings.repeat = true;
  // Started ahead of the renderer, so setting that up counts as playback time.
  const Stopwatch stopwatch;
  player::Renderer renderer(std::move(songs), settings);
  std::vector<std::int16_t> buffer(2 * 4096);
  for (std::size_t done = 0; done < sample_frames;) {
    // Two 16-bit values make a sample frame, and the last request is cut to what is left: 10,000
    // frames are asked for as 4096, 4096 and 1808 when each call fills its buffer.
    const std::size_t got = renderer.render(std::span<std::int16_t>(buffer.data(), 2 * std::min<std::size_t>(4096, sample_frames - done)));
    // Without this a renderer that yields nothing would keep the loop running forever.
    if (got == 0) break;
    done += got;
  }
  return stopwatch.elapsed();
}

void report(const char* what, double seconds, const Timing& timing) {
  std::fprintf(stderr, "%s: %.1f s of audio in %.3f s (%.3f s of CPU): %.0f times real time (%.0f by CPU time)\n",
               what, seconds, timing.wall, timing.cpu, seconds / timing.wall, seconds / timing.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: render_psg OUT.wav CHIP1.psg [CHIP2.psg] [--rate HZ] [--clock HZ] "
                         "[--sample-rate 44100|48000] [--mono] [--ym [--pin26-low]]\n");
    return 2;
  }
  std::vector<player::PsgSong> songs;
  for (const std::string& path : options.inputs) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    songs.push_back(player::read_psg(bytes));
  }
  const Stopwatch whole_file;
  // The songs aren't moved here, because the playback run below needs them again.
  const std::vector<std::uint8_t> wav = player::render_wav(songs, options.settings);
  // Read before the file is written, which keeps the disk out of the figure.
  const Timing wav_time = whole_file.elapsed();
  if (!write_file(options.output, wav)) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return 1;
  }
  std::uint32_t rate = 0;
  // The WAV header holds the sample rate at bytes 24 to 27, lowest byte first: 0x44, 0xAC, 0, 0 is
  // 44100.
  for (std::size_t i = 0; i < 4; ++i) rate |= std::uint32_t{wav[24 + i]} << (8 * i);
  // Four bytes a sample frame: 176,400 bytes after the header are 44,100 frames, one second at
  // 44100 Hz.
  const std::size_t sample_frames = (wav.size() - player::kWavHeaderSize) / 4;
  const double seconds = static_cast<double>(sample_frames) / rate;
  report("render_wav", seconds, wav_time);
  report("playback", seconds, time_playback(std::move(songs), options.settings, sample_frames));
  return 0;
}
