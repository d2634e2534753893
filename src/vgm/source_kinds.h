#pragma once
// The source kinds: the chips whose writes a log may hold and this program
// converts, each described once (how a log is found to hold it, its clocks,
// and how its commands become AY writes), and the table they are looked for
// in. A new source is a file with its SourceKind and its translator, and a
// row in kSourceKinds; every walk reaches it through walk_source
// (vgm/walk_source.h).

#include <array>
#include <cstdint>
#include <memory>

#include "core/conversion_state.h"
#include "vgm/any_source.h"

// How a walk turns the source's commands into AY writes. The first two are
// compiled into each walk; any other source walks behind an interface
// (vgm/any_source.h), for a source whose walk is not the hot path.
enum class Translation : std::uint8_t {
  ay_writes,  // the 0xA0 writes as they are
  opn_ssg,    // vgm::SsgWrites (vgm/ssg_writes.h)
  any,        // SourceKind::translator
};

struct SourceKind {
  const char* name;
  // After the header's fields are read: true when the log holds this source
  // (as the header and the options say), its clocks and dual bit then
  // recorded in the state.
  bool (*find)(ConversionState& state);
  // The AY-3-8910 clock its writes need is its own (state.source.clocks),
  // not the header's AY clock: its periods always go through the retuning,
  // and its walk may tell of clock changes (clock_change, vgm/any_source.h).
  bool own_clocks;
  Translation translation;
  // For Translation::any: the translator that walks its commands for handler.
  std::unique_ptr<vgm::SourceTranslator> (*translator)(const ConversionState& state,
                                                       vgm::SourceHandler& handler) = nullptr;
  // After find: the line that says why this log is not converted (status
  // 1, no output written), or nullptr to convert it.
  const char* (*refusal)(const ConversionState& state) = nullptr;
};

namespace vgm {

// The AY-3-8910's 0xA0 writes, at the header's AY clock: always found.
extern const SourceKind kAyKind;
// The SSG of the first OPN chip the header declares, with --ssg (vgm/ssg.h).
extern const SourceKind kSsgKind;
// The SN76489 of the header, with --sn76489 (vgm/sn76489_source.h).
extern const SourceKind kSn76489Kind;

// In the order they are looked for: the AY-3-8910 last, found in every log.
inline constexpr std::array<const SourceKind*, 3> kSourceKinds{&kSsgKind, &kSn76489Kind, &kAyKind};

}  // namespace vgm

// After the header's fields are read: the first kind of options.source_kinds
// (or of vgm::kSourceKinds) that the log holds becomes state.source.
void find_source(ConversionState& state);

// The line that refuses the log's source (SourceKind::refusal), or nullptr.
const char* source_refusal(const ConversionState& state);

// The kind of the source found; the AY-3-8910 before one is.
inline const SourceKind& source_kind(const ConversionState& state) {
  return state.source.kind != nullptr ? *state.source.kind : vgm::kAyKind;
}
