#pragma once
// PSG files written back as a VGM log for VGM players and hardware players:
// one PSG for one AY-3-8910, or two (song.1.psg and song.2.psg) for a pair.
//
// Each frame becomes its writes (0xA0, the register with bit 7 set for the
// second chip, the value) and a wait up to the next frame, which starts at
// round(n x 44100 / rate) samples, so that a rate that is not a whole number
// of samples never drifts. The loop mark becomes the header's loop.
//
// Every frame has a wait of its own, frames without writes too: the intervals
// are then all one frame long, so that tickdump's estimate of the frame
// period comes out at the rate exactly and a log of PSG frames converts back
// to the same PSG.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace to_vgm {

// The values of the header's AY-3-8910 type byte.
enum class AyType : std::uint8_t { ay8910 = 0x00, ym2149 = 0x10 };

struct VgmSettings {
  std::uint32_t clock = 1773400;    // Hz, 1 to 2^30 - 1: a ZX Spectrum 128's by default
  AyType chip = AyType::ay8910;
  double frame_rate = 50.0;         // Hz, 0.001 to 44100
  std::string title;                // for a GD3 tag; empty: no tag
};

struct VgmConversion {
  std::vector<std::uint8_t> vgm;  // the file; empty on a failure
  std::string failure;            // empty on success, else the one line that says why
  std::size_t failed_input = 0;   // the PSG the failure is about: 0 or 1
};

// Takes the bytes of the file in pieces, from the first; false stops the writing.
using VgmWrite = std::function<bool(std::span<const std::uint8_t>)>;

// One PSG, or two for two chips (a song shorter than the other ends early),
// checked and measured; then written in pieces, so that memory is that of
// the PSG files and one piece, however long the VGM. The PSG files must
// outlive it.
class PsgToVgm {
 public:
  PsgToVgm(std::vector<std::span<const std::uint8_t>> psgs, const VgmSettings& settings);
  ~PsgToVgm();
  PsgToVgm(const PsgToVgm&) = delete;
  PsgToVgm& operator=(const PsgToVgm&) = delete;

  // Empty when the PSG files and the settings make a VGM file, else the one line that says why.
  const std::string& failure() const { return failure_; }
  std::size_t failed_input() const { return failed_input_; }  // the PSG the failure is about: 0 or 1
  std::uint64_t size() const;                                 // of the VGM file

  // Hands every byte of the file to write; false when there is a failure or write refused a piece.
  bool write(const VgmWrite& write) const;

 private:
  struct Plan;
  std::unique_ptr<Plan> plan_;
  std::string failure_;
  std::size_t failed_input_ = 0;
};

// The whole file in memory: one PSG, or two for two chips.
VgmConversion vgm_from_psg(std::span<const std::uint8_t> psg, const VgmSettings& settings);
VgmConversion vgm_from_psg(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                           const VgmSettings& settings);

}  // namespace to_vgm
