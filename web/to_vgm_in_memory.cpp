// The PSG files of a card of the web page (one, or two for two chips),
// written back as a VGM file as --to-vgm writes it with --rate, --clock and
// --ym2149: at the card's frame rate, for its chip and its clock, with a GD3
// tag that holds the title the page gives (the file's name without its
// ending). The file, or the line that says why there is none, lives here
// until the next call.

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "to_vgm/vgm_from_psg.h"

namespace {

to_vgm::VgmConversion last;

}  // namespace

extern "C" {

// second_size 0: one chip. title: UTF-8, ending in a zero byte. frame_rate
// and clock_hz as --rate and --clock give them; ym2149 1 for a header that
// names a YM2149. Returns 0 when the VGM file was made, 1 when
// td_vgm_failure() says why not.
int td_to_vgm(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second, std::size_t second_size,
              const char* title, double frame_rate, std::uint32_t clock_hz, int ym2149) {
  last = {};
  to_vgm::VgmSettings settings;
  settings.title = title;
  settings.frame_rate = frame_rate;
  settings.clock = clock_hz;
  settings.chip = ym2149 != 0 ? to_vgm::AyType::ym2149 : to_vgm::AyType::ay8910;
  try {
    last = second_size == 0 ? to_vgm::vgm_from_psg({first, first_size}, settings)
                            : to_vgm::vgm_from_psg({first, first_size}, {second, second_size}, settings);
  } catch (const std::bad_alloc&) {
    last.failure = "out of memory";
  } catch (const std::length_error&) {
    last.failure = "out of memory";
  }
  return last.failure.empty() ? 0 : 1;
}

const std::uint8_t* td_vgm_data() { return last.vgm.data(); }
std::size_t td_vgm_size() { return last.vgm.size(); }
const char* td_vgm_failure() { return last.failure.c_str(); }
void td_vgm_release() { last = {}; }

}  // extern "C"
