#pragma once
// The modes a conversion cuts its frames in, and what each asks of the
// stages: the command set the walks read, and whether a frame emptied by the
// retuning is still wanted. The slicer gives each mode its boundary rule
// (slicer/mode_rules.h); the page lists the modes from here.

#include <array>
#include <cstddef>
#include <cstdint>

enum class SlicingMode : std::uint8_t {
  wait_by_wait,  // the default: a frame ends at a wait that makes whole frames of about frame_period
  keep_time,     // --keep-time: each write goes to the frame of its time in the log
};

struct ModeTraits {
  SlicingMode mode;
  const char* label;         // the page's name of the mode
  bool reads_every_command;  // its walks read every command of VGM 1.71, not the classic subset
  // Every frame up to the log's end is wanted: a frame whose writes the
  // retuning took away is passed on empty.
  bool keeps_every_frame;
};

// In the order of SlicingMode.
inline constexpr std::array<ModeTraits, 2> kModes{{
    {SlicingMode::wait_by_wait, "Default slicing", false, false},
    {SlicingMode::keep_time, "Keep the log's time", true, true},  // --keep-time
}};

constexpr bool modes_in_their_order() {
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
  }
  return true;
}
static_assert(modes_in_their_order(), "kModes is indexed by SlicingMode");

constexpr const ModeTraits& mode_traits(SlicingMode mode) { return kModes[static_cast<std::size_t>(mode)]; }

// The page's names of the modes, in the order of SlicingMode.
constexpr std::array<const char*, kModes.size()> mode_names() {
  std::array<const char*, kModes.size()> names{};
  for (std::size_t i = 0; i < kModes.size(); ++i) names[i] = kModes[i].label;
  return names;
}
