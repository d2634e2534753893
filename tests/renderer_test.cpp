#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "player/log_renderer.h"
#include "player/renderer.h"
#include "player/wav.h"

namespace {

using Frame = std::vector<std::pair<int, int>>;
constexpr std::size_t kFrameSamples = 882;  // 44100 Hz / 50 Hz

// A PSG file of these frames, read back; the loop mark in front of frame `loop`.
player::PsgSong song_of(const std::vector<Frame>& frames, int loop = -1) {
  std::vector<std::uint8_t> file{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    file.push_back(0xFF);
    if (static_cast<int>(f) == loop) file.insert(file.end(), {14, 0});
    for (const auto& [reg, value] : frames[f]) file.insert(file.end(), {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
  }
  return player::read_psg(file);
}

// Six frames of changing music on all three channels.
std::vector<Frame> music() {
  return {{{0, 200}, {2, 150}, {4, 90}, {6, 5}, {7, 0x30}, {8, 15}, {9, 0x10}, {10, 12}, {11, 20}, {13, 14}},
          {{0, 180}, {8, 13}},
          {{0, 160}, {2, 120}, {10, 10}, {13, 10}},
          {{1, 1}, {7, 0x38}, {8, 11}},
          {{4, 60}, {6, 20}, {7, 0x28}},
          {{0, 210}, {9, 9}, {11, 40}}};
}

template <typename Player>
std::vector<std::int16_t> rendered(Player& renderer, std::size_t sample_frames, std::size_t piece = 4096) {
  std::vector<std::int16_t> out(2 * sample_frames);
  std::size_t done = 0;
  while (done < sample_frames) {
    const std::size_t ask = std::min(piece, sample_frames - done);
    const std::size_t got = renderer.render(std::span<std::int16_t>(out).subspan(2 * done, 2 * ask));
    done += got;
    if (got < ask) break;
  }
  out.resize(2 * done);
  return out;
}

std::vector<std::int16_t> side(const std::vector<std::int16_t>& stereo, std::size_t which) {
  std::vector<std::int16_t> one;
  for (std::size_t i = which; i < stereo.size(); i += 2) one.push_back(stereo[i]);
  return one;
}

bool all_zero(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

TEST(Renderer, RepeatsFromTheLoopFrameWithTheRegistersAsTheyAre) {
  auto frames = music();
  player::Renderer looping({song_of(frames, 2)}, {});
  // The same writes one after the other, unrolled: the loop, the loop again, and its first frame.
  const auto once_more = music();
  for (int pass = 0; pass < 2; ++pass) frames.insert(frames.end(), once_more.begin() + 2, once_more.end());
  frames.push_back(once_more[2]);
  player::RenderSettings once;
  once.repeat = false;
  player::Renderer unrolled({song_of(frames)}, once);
  const std::size_t samples = frames.size() * kFrameSamples;
  EXPECT_EQ(rendered(looping, samples), rendered(unrolled, samples));
  EXPECT_EQ(looping.position_frame(), 2u);
  EXPECT_EQ(looping.frame_count(), 6u);
}

TEST(Renderer, EndsAfterTheLastFrame) {
  struct Case {
    const char* what;
    int loop;
    bool repeat;
  };
  const Case cases[] = {{"no loop mark", -1, true}, {"a loop mark but no repeat", 2, false}};
  for (const Case& c : cases) {
    player::RenderSettings settings;
    settings.repeat = c.repeat;
    player::Renderer renderer({song_of(music(), c.loop)}, settings);
    EXPECT_EQ(rendered(renderer, 100 * kFrameSamples, 1000).size(), 2 * 6 * kFrameSamples) << c.what;
    std::vector<std::int16_t> more(64);
    EXPECT_EQ(renderer.render(more), 0u) << c.what;
  }
}

// A seek plays the frames before the target unheard: the registers they
// leave, and each generator in the phase they leave it. Six frames (two of
// them without writes) set up a tone, the noise and an envelope at level 0;
// the seventh turns them up. From there a seek gives the very samples of a
// play from the start, which has been silent so far.
TEST(Renderer, SeekKeepsEachGeneratorsPhase) {
  const std::vector<Frame> frames{{{0, 77}, {2, 201}, {6, 3}, {7, 0x30}, {11, 30}, {13, 14}},
                                  {{4, 33}, {13, 10}},
                                  {},
                                  {},
                                  {{1, 1}},
                                  {},
                                  {{8, 15}, {9, 0x10}, {10, 9}},
                                  {{0, 90}},
                                  {}};
  player::Renderer played({song_of(frames)}, {}), sought({song_of(frames)}, {});
  EXPECT_TRUE(all_zero(rendered(played, 6 * kFrameSamples)));
  rendered(sought, 1234);
  sought.seek(6);
  EXPECT_EQ(sought.position_frame(), 6u);
  EXPECT_DOUBLE_EQ(sought.position_seconds(), 6 / 50.0);
  const auto heard = rendered(sought, 3 * kFrameSamples);
  EXPECT_FALSE(all_zero(heard));
  EXPECT_EQ(heard, rendered(played, 3 * kFrameSamples));
  EXPECT_EQ(sought.position_frame(), 8u);
  EXPECT_DOUBLE_EQ(sought.position_seconds(), 9 / 50.0);
}

// An envelope that fell to 0 and holds there stays silent after a seek past
// its end; replaying its fall would click.
TEST(Renderer, SeekIntoAHeldEnvelopeStaysHeld) {
  std::vector<Frame> frames(10);
  frames[0] = {{7, 0x3F}, {8, 0x10}, {9, 0x10}, {10, 0x10}, {11, 1}, {13, 0}};  // falls within 3 ms
  player::Renderer renderer({song_of(frames)}, {});
  renderer.seek(5);
  EXPECT_TRUE(all_zero(rendered(renderer, 5 * kFrameSamples)));
}

// A channel muted before a seek is muted after it: here the same samples as
// a song in which that channel never sounds.
TEST(Renderer, AMuteIsKeptAcrossASeek) {
  std::vector<Frame> silent_a = music();
  for (Frame& frame : silent_a) {
    for (auto& [reg, value] : frame) {
      if (reg == 8) value = 0;
    }
  }
  player::Renderer muted({song_of(music())}, {}), without_a({song_of(silent_a)}, {});
  muted.set_muted(0, true);
  muted.seek(2);
  without_a.seek(2);
  EXPECT_EQ(rendered(muted, 4 * kFrameSamples), rendered(without_a, 4 * kFrameSamples));
}

TEST(Renderer, MutingSilencesOneChannelOnly) {
  player::Renderer plain({song_of(music())}, {}), muted({song_of(music())}, {});
  const auto before = rendered(muted, 1000);
  EXPECT_EQ(before, rendered(plain, 1000));
  muted.set_muted(0, true);  // A: left only in ABC stereo
  const auto with_a_muted = rendered(muted, 3000), reference = rendered(plain, 3000);
  EXPECT_EQ(side(with_a_muted, 1), side(reference, 1));
  EXPECT_NE(side(with_a_muted, 0), side(reference, 0));

  player::RenderSettings silent;
  silent.muted = {true, true, true, false, false, false};
  player::Renderer all_muted({song_of(music())}, silent);
  EXPECT_TRUE(all_zero(rendered(all_muted, 6 * kFrameSamples)));
}

TEST(Renderer, TwoChipsOnePerSideOrBothInMono) {
  const std::vector<Frame> quiet(6);
  player::Renderer stereo({song_of(music()), song_of(quiet)}, {});
  const auto out = rendered(stereo, 6 * kFrameSamples);
  EXPECT_FALSE(all_zero(side(out, 0)));
  EXPECT_TRUE(all_zero(side(out, 1)));
  player::RenderSettings mono;
  mono.stereo = false;
  player::Renderer both({song_of(music()), song_of(quiet)}, mono);
  const auto mixed = rendered(both, 6 * kFrameSamples);
  EXPECT_EQ(side(mixed, 0), side(mixed, 1));
  EXPECT_FALSE(all_zero(side(mixed, 0)));
}

// After the last frame a looping song goes back to the loop frame, and so
// does the position: it is the one within the song, not the time played.
TEST(Renderer, PositionAfterALoopIsWithinTheSong) {
  player::Renderer renderer({song_of(music(), 2)}, {});
  rendered(renderer, 6 * kFrameSamples + 100);
  EXPECT_EQ(renderer.position_frame(), 2u);
  EXPECT_DOUBLE_EQ(renderer.position_seconds(), 2 / 50.0 + 100 / 44100.0);
}

std::size_t clipped_samples(const std::vector<std::int16_t>& samples) {
  return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), [](std::int16_t s) {
    return s == 32767 || s == -32768;
  }));
}

// Three channels at level 15 through the band limit and the DC filter, on
// one chip (ABC and mono) and on two in mono, never reach full scale.
TEST(Renderer, FullScaleHasHeadroom) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
  };
  std::vector<Frame> held_then_high(60, Frame{});
  held_then_high[0] = {{7, 0x3F}, {8, 15}, {9, 15}, {10, 15}};         // a constant level a second long,
  held_then_high[50] = {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {7, 0x00}};    // then the highest tones and noise
  std::vector<Frame> held_then_dropped(60, Frame{});
  held_then_dropped[0] = {{7, 0x3F}, {8, 15}, {9, 15}, {10, 15}};
  held_then_dropped[50] = {{8, 0}, {9, 0}, {10, 0}};
  const Case cases[] = {
      {"a first note of three tones", {{{0, 200}, {2, 150}, {4, 100}, {7, 0x38}, {8, 15}, {9, 15}, {10, 15}}, {}, {}, {}}},
      {"three tones at one period", {{{0, 100}, {2, 100}, {4, 100}, {7, 0x38}, {8, 15}, {9, 15}, {10, 15}}, {}, {}}},
      {"high tones", {{{0, 2}, {2, 3}, {4, 5}, {7, 0x38}, {8, 15}, {9, 15}, {10, 15}}, {}, {}}},
      {"a held level, then high tones and noise", held_then_high},
      {"a held level, then silence", held_then_dropped},
  };
  for (const Case& c : cases) {
    for (const bool stereo : {true, false}) {
      player::RenderSettings settings;
      settings.stereo = stereo;
      settings.repeat = false;
      player::Renderer one({song_of(c.frames)}, settings);
      EXPECT_EQ(clipped_samples(rendered(one, 60 * kFrameSamples)), 0u) << c.what << (stereo ? ", ABC" : ", mono");
    }
    player::RenderSettings mono;
    mono.stereo = false;
    mono.repeat = false;
    player::Renderer two({song_of(c.frames), song_of(c.frames)}, mono);
    EXPECT_EQ(clipped_samples(rendered(two, 60 * kFrameSamples)), 0u) << c.what << ", two chips in mono";
  }
}

TEST(Renderer, PiecesOfAnySizeGiveTheSameSamples) {
  player::Renderer whole({song_of(music(), 1)}, {});
  const auto expected = rendered(whole, 9000);
  for (const std::size_t piece : {1u, 100u, 881u, 883u}) {
    player::Renderer pieces({song_of(music(), 1)}, {});
    EXPECT_EQ(rendered(pieces, 9000, piece), expected) << piece;
  }
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

TEST(RenderWav, TheMusicOnceAndItsLoopOnceMore) {
  struct Case {
    const char* what;
    int loop;
    std::uint32_t sample_rate;
    std::size_t frames_heard;
  };
  const Case cases[] = {{"loop at frame 2", 2, 44100, 6 + 4}, {"no loop", -1, 44100, 6}, {"48 kHz", 0, 48000, 12}};
  for (const Case& c : cases) {
    player::RenderSettings settings;
    settings.audio_rate = c.sample_rate;
    settings.repeat = false;  // render_wav repeats the loop once whatever this says
    const auto wav = player::render_wav({song_of(music(), c.loop)}, settings);
    const std::uint32_t sample_frames = static_cast<std::uint32_t>(c.frames_heard * c.sample_rate / 50);
    ASSERT_EQ(wav.size(), player::kWavHeaderSize + 4 * sample_frames) << c.what;
    std::vector<std::uint8_t> header;
    player::append_wav_header(header, sample_frames, c.sample_rate);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), wav.begin())) << c.what;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32_at(wav, 4), 36 + 4 * sample_frames);
    EXPECT_EQ(u32_at(wav, 24), c.sample_rate);
    EXPECT_EQ(u32_at(wav, 40), 4 * sample_frames);
  }
}

// The header of a 16-bit stereo file, byte for byte: its byte rate is the
// sample rate times 4 bytes a sample frame, its block align 4.
TEST(WavHeader, ByteRateIsFourBytesPerSampleFrame) {
  const std::vector<std::uint8_t> expected{
      'R', 'I', 'F', 'F', 0x24, 0x10, 0x00, 0x00,  // 36 + 4096 bytes follow
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16, 0, 0, 0,                                 // the format chunk's size
      1, 0, 2, 0,                                  // PCM, 2 channels
      0x44, 0xAC, 0x00, 0x00,                      // 44100 sample frames a second
      0x10, 0xB1, 0x02, 0x00,                      // 176400 bytes a second
      4, 0, 16, 0,                                 // 4 bytes a sample frame, 16 bits a sample
      'd', 'a', 't', 'a', 0x00, 0x10, 0x00, 0x00}; // 1024 sample frames
  std::vector<std::uint8_t> header;
  player::append_wav_header(header, 1024, 44100);
  EXPECT_EQ(header, expected);
}

TEST(RenderWav, HoldsTheRenderersSamples) {
  const auto wav = player::render_wav({song_of(music(), 3)}, {});
  player::Renderer renderer({song_of(music(), 3)}, {});
  const auto samples = rendered(renderer, 9 * kFrameSamples);
  std::vector<std::uint8_t> expected;
  player::append_samples(expected, samples);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + player::kWavHeaderSize));
}

// Piece by piece, the same bytes as the whole file, of the size it says.
TEST(WavStream, PiecesMakeTheWholeFile) {
  player::RenderSettings settings;
  settings.audio_rate = 48000;
  settings.stereo = false;
  const auto whole = player::render_wav({song_of(music(), 2)}, settings);
  for (const std::size_t piece : {1u, 4096u, 10000u, 1u << 20}) {
    player::WavStream stream({song_of(music(), 2)}, settings);
    EXPECT_EQ(stream.size(), whole.size());
    std::vector<std::uint8_t> joined;
    for (auto bytes = stream.next(piece); !bytes.empty(); bytes = stream.next(piece)) joined.insert(joined.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(joined, whole) << "pieces of " << piece;
  }
}

// The samples of every build (compiler, optimisation, WebAssembly) are the
// same to the bit: no build may drift from this hash of a song's WAV file.
std::uint64_t hash_of(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

std::vector<Frame> music_with_envelopes_and_noise() {
  std::vector<Frame> frames = music();
  frames.push_back({{7, 0x07}, {6, 1}, {8, 0x10}, {9, 0x10}, {10, 0x10}, {11, 2}, {13, 12}});
  return frames;
}

TEST(RenderWav, EveryBuildRendersTheSameBytes) {
  const auto wav = player::render_wav({song_of(music_with_envelopes_and_noise(), 1), song_of(music())}, {});
  EXPECT_EQ(hash_of(wav), 5663981998969138871u);
}

TEST(RenderWav, EveryBuildRendersTheSameYm2149Bytes) {
  player::RenderSettings ym;
  ym.chip_kind = ay::ChipKind::ym2149;
  const auto wav = player::render_wav({song_of(music_with_envelopes_and_noise(), 1), song_of(music())}, ym);
  EXPECT_EQ(hash_of(wav), 7491262526087909260u);
}

// A log of writes, each at its time in samples at 44100 Hz, on chip 0.
using Log = std::vector<std::tuple<std::uint64_t, int, int>>;

std::vector<player::TimedWrite> writes_of(const Log& log) {
  std::vector<player::TimedWrite> writes;
  for (const auto& [time, reg, value] : log) writes.push_back({time, 0, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
  return writes;
}

// Each chip's frames as a log: a frame's writes at its first sample.
std::vector<player::TimedWrite> writes_at_frame_starts(const std::vector<std::vector<Frame>>& chips) {
  std::vector<player::TimedWrite> writes;
  for (std::size_t frame = 0; frame < chips[0].size(); ++frame) {
    for (std::size_t chip = 0; chip < chips.size(); ++chip) {
      for (const auto& [reg, value] : chips[chip][frame]) {
        writes.push_back({frame * kFrameSamples, static_cast<std::uint8_t>(chip), static_cast<std::uint8_t>(reg),
                          static_cast<std::uint8_t>(value)});
      }
    }
  }
  return writes;
}

// A log whose writes come at the starts of frames plays the very samples of
// the PSG files of those frames: the same chip, pin 26, clock, level and
// panning, at any sample rate, on one chip or two.
TEST(LogRenderer, WritesAtTheStartsOfFramesPlayAsThoseFrames) {
  struct Case {
    const char* what;
    ay::ChipKind kind;
    bool pin26_low;
    std::uint32_t clock_hz;
    std::uint32_t sample_rate;
    std::size_t chips;
  };
  const Case cases[] = {
      {"the AY-3-8910", ay::ChipKind::ay8910, false, 1773400, 44100, 1},
      {"a YM2149 with pin 26 low", ay::ChipKind::ym2149, true, 2000000, 44100, 1},
      {"two chips at 48 kHz", ay::ChipKind::ay8910, false, 1000000, 48000, 2},
  };
  const std::vector<Frame> first = music_with_envelopes_and_noise();
  const std::vector<Frame> second(first.rbegin(), first.rend());
  for (const Case& c : cases) {
    player::RenderSettings settings;
    settings.chip_kind = c.kind;
    settings.pin26_low = c.pin26_low;
    settings.clock_hz = c.clock_hz;
    settings.audio_rate = c.sample_rate;
    settings.repeat = false;
    std::vector<player::PsgSong> songs{song_of(first)};
    std::vector<std::vector<Frame>> frames{first};
    if (c.chips == 2) {
      songs.push_back(song_of(second));
      frames.push_back(second);
    }
    player::Renderer psg(songs, settings);
    player::LogRenderer log(writes_at_frame_starts(frames), first.size() * kFrameSamples, c.chips, settings);
    const std::size_t samples = first.size() * c.sample_rate / 50;
    const auto heard = rendered(log, samples + 1000, 1000);
    EXPECT_EQ(heard.size(), 2 * samples) << c.what;
    EXPECT_FALSE(all_zero(heard)) << c.what;
    EXPECT_EQ(heard, rendered(psg, samples + 1000, 1000)) << c.what;
  }
}

// A seek gives each chip the writes up to the moment at their own times:
// from there, the very samples of a play from the start, which has been
// silent so far (tones, noise and an envelope set up at level 0, turned up
// from the sample after the moment on), and an envelope that fell to 0
// before the moment stays silent.
TEST(LogRenderer, ASeekFindsTheChipAsAPlayFromTheStartLeftIt) {
  const Log log{{0, 0, 77},    {0, 2, 201},  {0, 6, 3},    {0, 7, 0x30},  {0, 11, 30},   {0, 13, 14},
                {1500, 4, 33}, {1500, 13, 10}, {3001, 1, 1}, {4411, 8, 15}, {5000, 9, 0x10}, {5000, 10, 9},
                {6100, 0, 90}};
  player::LogRenderer played(writes_of(log), 8000, 1, {}), sought(writes_of(log), 8000, 1, {});
  EXPECT_TRUE(all_zero(rendered(played, 4410)));
  rendered(sought, 1234);
  sought.seek(0.1);
  EXPECT_DOUBLE_EQ(sought.position_seconds(), 0.1);
  const auto heard = rendered(sought, 4000);
  EXPECT_FALSE(all_zero(heard));
  EXPECT_EQ(heard, rendered(played, 4000));

  const Log fall{{0, 7, 0x3F}, {0, 8, 0x10}, {0, 9, 0x10}, {0, 10, 0x10}, {0, 11, 1}, {0, 13, 0}};  // within 3 ms
  player::LogRenderer ended(writes_of(fall), 10 * kFrameSamples, 1, {});
  ended.seek(0.1);
  EXPECT_TRUE(all_zero(rendered(ended, 5 * kFrameSamples)));
}

}  // namespace
