/*
 * Checks the chip emulation by the sound it makes and by its registers read back. A test writes
 * registers to a chip from test_chip, renders samples, and either measures them (frequency,
 * variance, spectrum) or compares them with those of a second chip. Frequencies and spectra are
 * measured after settled has thrown away the start; two chips compared sample by sample share the
 * same start and need no such pause. A chip carries its state from one render to the next, so the
 * order of writes and renders matters. Table tests make new chips for each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "ay/chip.h"
#include "sound_measures.h"

namespace {

constexpr std::size_t kSettle = 22050;  // half a second: the DC filter's start has decayed

// The first render is thrown away but moves the chip on, so the samples returned follow half a
// second after the registers were written.
std::vector<float> settled(ay::Chip& chip, std::size_t samples) {
  render(chip, kSettle);
  return render(chip, samples);
}

// The low byte goes to the even register and the rest to the odd one: channel 1 with period 1000
// (0x3E8) writes 0xE8 to R2 and 3 to R3. Mixer and level are left to the caller.
void set_tone(ay::Chip& chip, int channel, int period) {
  write_registers(chip, {{2 * channel, period & 0xFF}, {2 * channel + 1, period >> 8}});
}

// The mean of the squares less the square of the mean, so a constant offset does not count. A
// square wave between 0 and 1 gives 1/2 - 1/4 = 1/4. x must not be empty, as its size is the
// divisor.
double variance(const std::vector<float>& x) {
  double sum = 0, squares = 0;
  for (const float v : x) sum += static_cast<double>(v), squares += static_cast<double>(v) * static_cast<double>(v);
  const double mean = sum / static_cast<double>(x.size());
  return squares / static_cast<double>(x.size()) - mean * mean;
}

TEST(Chip, ToneFrequencyIsClockOverSixteenPeriods) {
  for (const int period : {40, 111, 1000, 4095}) {  // 2771, 999, 111 and 27 Hz
    ay::Chip chip = test_chip();
    set_tone(chip, 0, period);
    // A clear bit in R7 lets a source through: 0x3E clears bit 0, tone A, and keeps the other
    // tones and the noise out.
    write_registers(chip, {{7, 0x3E}, {8, 15}});
    const double expected = kTestClock / (16.0 * period);
    EXPECT_NEAR(measured_frequency(settled(chip, 88200)), expected, expected * 0.001) << "period " << period;
  }
}

TEST(Chip, APeriodOfZeroActsAsOne) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> setup;
    int period_register;
  };
  const Case cases[] = {
      {"tone C", {{7, 0x3B}, {10, 15}}, 4},
      {"noise", {{7, 0x37}, {8, 15}}, 6},
      {"envelope", {{7, 0x3F}, {8, 0x10}, {12, 0}, {13, 8}}, 11},
  };
  for (const Case& c : cases) {
    ay::Chip zero = test_chip(), one = test_chip();
    write_registers(zero, c.setup);
    write_registers(one, c.setup);
    // The period comes last, after identical setups, so the two chips differ in this one value.
    // For the envelope the setup has put 0 in the high byte R12, which makes the whole period 0 or
    // 1.
    write_registers(zero, {{c.period_register, 0}});
    write_registers(one, {{c.period_register, 1}});
    const auto heard = render(one, 4410);
    EXPECT_EQ(render(zero, 4410), heard) << c.what;
    // Two silent chips would be equal as well; this makes sure that something was heard.
    EXPECT_GT(variance(heard), 1e-4) << c.what;
  }
}

TEST(Chip, NoiseSpectrumIsFlatWithinTheBand) {
  ay::Chip chip = test_chip();
  // 0x37 clears bit 3, noise on channel A. With shifts so far above the band, the fall of a held
  // sequence's spectrum is about 0.3 dB at 16 kHz, well within the 1 dB allowed below.
  write_registers(chip, {{6, 1}, {7, 0x37}, {8, 15}});  // shifts at 110.8 kHz
  constexpr std::size_t n = 65536;
  const auto power = power_spectrum(settled(chip, n), n);
  std::vector<double> band_levels;
  // Six octaves, from 250-500 Hz up to 8-16 kHz.
  for (double low = 250; low < 16000; low *= 2) {
    double sum = 0;
    std::size_t bins = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      if (bin_frequency(k, n) < low || bin_frequency(k, n) >= 2 * low) continue;
      sum += power[k];
      ++bins;
    }
    // The average per bin, not the sum: each octave has twice the bins of the one below, so the
    // sums of a flat spectrum would climb by 3 dB an octave.
    band_levels.push_back(decibels(sum / static_cast<double>(bins)));
  }
  const double mean = std::accumulate(band_levels.begin(), band_levels.end(), 0.0) / static_cast<double>(band_levels.size());
  for (std::size_t band = 0; band < band_levels.size(); ++band) {
    EXPECT_NEAR(band_levels[band], mean, 1.0) << "octave from " << 250 << " Hz times " << (1 << band);
  }
}

// The noise holds each bit for 16 NP clock cycles: its spectrum, that of a
// held random sequence, has a null at the shift rate and not at half of it.
TEST(Chip, NoiseShiftsEverySixteenPeriodClockCycles) {
  ay::Chip chip = test_chip();
  write_registers(chip, {{6, 31}, {7, 0x37}, {8, 15}});  // shifts at 3575 Hz
  constexpr std::size_t n = 65536;
  const auto power = power_spectrum(settled(chip, n), n);
  const auto band_power = [&](double centre) {  // within 0.5% of centre
    double sum = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      if (std::abs(bin_frequency(k, n) - centre) < centre * 0.005) sum += power[k];
    }
    return sum;
  };
  const double shift_rate = kTestClock / (16.0 * 31);
  // Noise shifting at half the rate would have a null at shift_rate / 2 as well, and noise
  // shifting at twice the rate none at shift_rate; either way the ratio would not be this low. The
  // next line repeats the check at the second null, against the middle of the lobe before it.
  EXPECT_LT(decibels(band_power(shift_rate) / band_power(shift_rate / 2)), -20.0);
  EXPECT_LT(decibels(band_power(2 * shift_rate) / band_power(1.5 * shift_rate)), -20.0);
}

// R6 holds five bits: the bits above them neither sound nor read back.
TEST(Chip, NoisePeriodTakesFiveBitsOfR6) {
  ay::Chip high_bits = test_chip(), five_bits = test_chip();
  // 0xE1 is 1 in its low five bits. Taken whole it would be 225, a far slower noise.
  write_registers(high_bits, {{6, 0xE1}, {7, 0x37}, {8, 15}});
  write_registers(five_bits, {{6, 0x01}, {7, 0x37}, {8, 15}});
  EXPECT_EQ(high_bits.registers()[6], 0x01);
  EXPECT_EQ(render(high_bits, 4410), render(five_bits, 4410));
}

TEST(Chip, EnvelopeFormsRepeatEvery256PeriodsPerRamp) {
  struct Case {
    int shape;
    int period;
    int ramps_per_cycle;
  };
  // Shapes 8 and 12 are saws, one ramp a cycle; 10 and 14 are triangles, down and up, so their
  // cycle lasts two ramps. At period 16 a saw repeats at about 433 Hz and a triangle at half of
  // that.
  const Case cases[] = {{8, 16, 1}, {12, 16, 1}, {10, 16, 2}, {14, 16, 2}, {8, 300, 1}, {14, 5, 2}};
  for (const Case& c : cases) {
    ay::Chip chip = test_chip();
    // Tone and noise are off, so channel A puts out the bare envelope, chosen by bit 4 of R8. R13
    // comes last because writing it starts the envelope, by then with its full period: 300 is 0x2C
    // in R11 and 1 in R12.
    write_registers(chip, {{7, 0x3F}, {8, 0x10}, {11, c.period & 0xFF}, {12, c.period >> 8}, {13, c.shape}});
    const double expected = kTestClock / (256.0 * c.period * c.ramps_per_cycle);
    EXPECT_NEAR(measured_frequency(settled(chip, 88200), 0.05f), expected, expected * 0.001)
        << "shape " << c.shape << ", period " << c.period;
  }
}

// Where the output jumps up by more than 0.7 within four samples (a restart at
// level 15 of a falling saw), from `from` on.
std::vector<std::size_t> jumps_up(const std::vector<float>& x, std::size_t from) {
  std::vector<std::size_t> found;
  for (std::size_t i = from; i + 4 < x.size(); ++i) {
    // One jump passes the threshold at several neighbouring i, so a find within 20 samples of the
    // last is the same jump. The index found lies up to four samples ahead of the jump itself.
    if (x[i + 4] - x[i] > 0.7f && (found.empty() || i > found.back() + 20)) found.push_back(i);
  }
  return found;
}

TEST(Chip, WritingTheSameShapeRestartsTheEnvelope) {
  constexpr std::size_t before = 1000;
  constexpr double ramp = 256.0 * 100 / kTestClock * kTestRate;  // 636.6 samples
  ay::Chip restarted = test_chip(), running = test_chip();
  for (ay::Chip* chip : {&restarted, &running}) write_registers(*chip, {{7, 0x3F}, {8, 0x10}, {11, 100}, {13, 8}});
  auto out = render(restarted, before);
  auto reference = render(running, before);
  EXPECT_EQ(out, reference);
  restarted.write(13, 8);
  const auto after = render(restarted, 2000), running_after = render(running, 2000);
  // Joined to the part before the write, so that the indices of the jumps count from the first
  // sample.
  out.insert(out.end(), after.begin(), after.end());
  reference.insert(reference.end(), running_after.begin(), running_after.end());
  // Starting just ahead of the write leaves out the first wrap, near sample 637. The untouched
  // chip then shows its second, near 1273, while the restarted one jumps near 1000 and again a
  // ramp later.
  const auto restarts = jumps_up(out, before - 5), wraps = jumps_up(reference, before - 5);
  ASSERT_GE(restarts.size(), 2u);
  EXPECT_LT(restarts[0], before + ay::StepBuffer::kDelay + 4);  // at once, then a ramp later
  EXPECT_NEAR(static_cast<double>(restarts[1] - restarts[0]), ramp, 2.0);
  ASSERT_FALSE(wraps.empty());
  EXPECT_NEAR(static_cast<double>(wraps[0]), 2 * ramp + ay::StepBuffer::kDelay - 3, 3.0);
}

TEST(Chip, SixteenLevelsInOrderWithTheirMeasuredRatios) {
  // The normalised outputs of a real AY-3-8910 for levels 0-15, from measurements.
  constexpr double kExpected[16] = {0.0, 0.00999465934234, 0.0144502937362, 0.0210574502174,
                                    0.0307011520562, 0.0455481803616, 0.0644998855573, 0.107362478065,
                                    0.126588845655, 0.20498970016, 0.292210269322, 0.372838941024,
                                    0.492530708782, 0.635324635691, 0.805584802014, 1.0};
  std::vector<double> rms;
  for (int level = 0; level < 16; ++level) {
    ay::Chip chip = test_chip();
    set_tone(chip, 1, 111);
    write_registers(chip, {{7, 0x3D}, {9, level}});
    // The root of the variance is the tone's strength without its offset. Dividing by that of
    // level 15 below cancels the overall gain.
    rms.push_back(std::sqrt(variance(settled(chip, 11025))));
  }
  for (int level = 0; level < 16; ++level) {
    EXPECT_NEAR(rms[static_cast<std::size_t>(level)] / rms[15], kExpected[level], 1e-5) << "level " << level;
    if (level > 0) {
      EXPECT_GT(rms[static_cast<std::size_t>(level)], rms[static_cast<std::size_t>(level) - 1]);
    }
  }
}

TEST(Chip, MixerLetsToneAndNoiseThroughTogether) {
  struct Case {
    const char* what;
    int mixer;
    double variance;     // of an output between 0 and 1: 1/4 for a fair square or noise
    double fundamental;  // of the tone, against the tone alone
  };
  const Case cases[] = {
      {"tone only", 0x3E, 0.25, 1.0},
      {"noise only", 0x37, 0.25, 0.0},
      {"tone and noise", 0x36, 3.0 / 16, 0.5},  // high a quarter of the time; the tone at half strength
      {"neither: a constant level", 0x3F, 0.0, 0.0},
  };
  const double tone = kTestClock / (16.0 * 111);
  double tone_alone = 0;
  for (const Case& c : cases) {
    ay::Chip chip = test_chip();
    set_tone(chip, 0, 111);
    write_registers(chip, {{6, 31}, {7, c.mixer}, {8, 15}});
    const auto out = settled(chip, 44100);
    // The first row, the tone alone, sets the reference for the rows after it, so it has to stay
    // first.
    if (tone_alone == 0) tone_alone = amplitude_at(out, tone);
    EXPECT_NEAR(variance(out), c.variance, 0.02) << c.what;
    EXPECT_NEAR(amplitude_at(out, tone) / tone_alone, c.fundamental, 0.05) << c.what;
  }
}

TEST(Chip, A10kHzToneAliasesBelowMinus60dB) {
  ay::Chip chip = test_chip();
  // The third harmonic, 30228 Hz, would fold back to 44100 - 30228 = 13872 Hz if it were not
  // filtered out.
  set_tone(chip, 0, 11);  // 10076 Hz: its odd harmonics from 30 kHz on lie above the band
  write_registers(chip, {{7, 0x3E}, {8, 15}});
  constexpr std::size_t n = 32768;
  const auto power = power_spectrum(settled(chip, n), n);
  const double tone = kTestClock / (16.0 * 11);
  // Eight bins on each side of the tone and of its double are left out, as the energy of a strong
  // line spreads over its neighbours.
  const auto near_harmonic = [&](std::size_t k) {
    const double f = bin_frequency(k, n);
    return std::abs(f - tone) < 8 * kTestRate / n || std::abs(f - 2 * tone) < 8 * kTestRate / n;
  };
  const double fundamental = *std::max_element(power.begin(), power.end());
  double worst = 0;
  std::size_t worst_bin = 0;
  for (std::size_t k = 0; k < power.size(); ++k) {
    if (bin_frequency(k, n) < 30 || near_harmonic(k) || power[k] <= worst) continue;
    worst = power[k];
    worst_bin = k;
  }
  EXPECT_LT(decibels(worst / fundamental), -60.0) << "at " << bin_frequency(worst_bin, n) << " Hz";
  RecordProperty("worst_alias_db", std::to_string(decibels(worst / fundamental)));
}

TEST(Chip, SilentAfterTheDcFilterSettles) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> writes;
  };
  const Case cases[] = {
      {"nothing written", {}},
      {"constant levels: tone and noise off", {{7, 0x3F}, {8, 15}, {9, 15}, {10, 0x10}, {13, 13}}},
      {"a tone whose level went to 0", {{0, 100}, {7, 0x3E}, {8, 15}, {8, 0}}},
  };
  for (const Case& c : cases) {
    ay::Chip chip = test_chip();
    write_registers(chip, c.writes);
    render(chip, 44100);
    const auto out = render(chip, 22050);
    // The sample with the largest absolute value, so that a negative peak counts too.
    const float loudest = std::abs(*std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LT(loudest, 0.5f / 32767) << c.what;  // below half a step of 16-bit PCM
  }
}

TEST(Chip, IoPortsAndUnknownRegistersMakeNoSound) {
  ay::Chip chip = test_chip(), quiet = test_chip();
  // Registers 16 and 200 do not exist. If just their low four bits were used, they would reach R0
  // and R8, the period and level of channel A.
  write_registers(chip, {{14, 0xAB}, {15, 0xCD}, {16, 15}, {200, 1}, {1, 0xFF}});
  write_registers(quiet, {{1, 0xFF}});
  EXPECT_EQ(render(chip, 4410), render(quiet, 4410));
  EXPECT_EQ(chip.registers()[14], 0xAB);
  EXPECT_EQ(chip.registers()[15], 0xCD);
  EXPECT_EQ(chip.registers()[1], 0x0F);  // R1 holds 4 bits
}

// A channel muted for a while comes back exactly where it would have been:
// its tone and the noise went on counting.
TEST(Chip, MutingLeavesTheGeneratorsRunning) {
  ay::Chip muted = test_chip(), plain = test_chip();
  for (ay::Chip* chip : {&muted, &plain}) {
    write_registers(*chip, {{0, 77}, {2, 200}, {6, 3}, {7, 0x36}, {8, 15}, {9, 12}, {10, 0x10}, {11, 7}, {13, 14}});
  }
  const auto channel_a = [](ay::Chip& chip, std::size_t samples) {
    std::vector<float> stereo(2 * samples);
    // The gains send channel A to the left, the even samples, and B and C to the right, the odd
    // ones. Rendering adds to the buffer, which therefore starts at zero.
    chip.render_add(stereo, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f});
    return stereo;
  };
  // Both chips must render the same number of samples at every step, or their generators would no
  // longer line up.
  channel_a(muted, 1000), channel_a(plain, 1000);
  muted.set_muted(0, true);
  const auto while_muted = channel_a(muted, 30000), reference = channel_a(plain, 30000);
  for (std::size_t i = 0; i < while_muted.size(); i += 2) ASSERT_EQ(while_muted[i + 1], reference[i + 1]) << "B and C untouched";
  muted.set_muted(0, false);
  channel_a(muted, 44100), channel_a(plain, 44100);  // the DC filter forgets the pause
  const auto after = channel_a(muted, 4410), expected = channel_a(plain, 4410);
  // Near, not equal: what the pause left in the DC filter fades but need not reach zero exactly.
  for (std::size_t i = 0; i < after.size(); i += 2) ASSERT_NEAR(after[i], expected[i], 1e-5f) << "sample " << i / 2;
}

TEST(Chip, SplittingARenderChangesNothing) {
  const auto rendered = [](std::size_t piece) {
    ay::Chip chip = test_chip();
    write_registers(chip, {{0, 30}, {6, 2}, {7, 0x30}, {8, 15}, {9, 0x10}, {10, 9}, {11, 3}, {13, 10}});
    std::vector<float> out;
    for (std::size_t done = 0; done < 6000; done += piece) {
      // The last piece is cut to what remains: with 1024 it is 880 samples, with 7 a single one.
      const auto part = render(chip, std::min(piece, 6000 - done));
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  };
  const auto whole = rendered(6000);
  for (const std::size_t piece : {1u, 7u, 1000u, 1024u, 1500u}) EXPECT_EQ(rendered(piece), whole) << piece;
}

}  // namespace
