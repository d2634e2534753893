// A PSG file opened in the web page, written back as a VGM file with the
// defaults the command line's PSG-to-VGM conversion has: an AY-3-8910 of
// 1,773,400 Hz, 50 frames a second, and a GD3 tag that holds the title the
// page gives (the file's name without its ending). The file, or the line that
// says why there is none, lives here until the next call.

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

// title: UTF-8, ending in a zero byte. Returns 0 when the VGM file was made,
// 1 when td_vgm_failure() says why not.
int td_to_vgm(const std::uint8_t* psg, std::size_t size, const char* title) {
  last = {};
  to_vgm::VgmSettings settings;
  settings.title = title;
  try {
    last = to_vgm::vgm_from_psg({psg, size}, settings);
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
