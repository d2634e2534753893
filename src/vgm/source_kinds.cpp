// The table of source kinds, and the AY-3-8910's own row.
#include "vgm/source_kinds.h"

#include <span>

namespace {

bool find_ay(ConversionState& state) {
  // Both chips start at clock index 0.
  state.source.start_clock = {0, 0};
  return true;
}

}  // namespace

namespace vgm {

const SourceKind kAyKind{"AY-3-8910", find_ay, false, Translation::ay_writes};

}  // namespace vgm

// If no listed kind matches, state.source.kind stays as it was; while that is null, source_kind
// answers kAyKind although find_ay has not run.
void find_source(ConversionState& state) {
  std::span<const SourceKind* const> kinds = state.options.source_kinds;
  if (kinds.empty()) kinds = vgm::kSourceKinds;
  for (const SourceKind* kind : kinds) {
    if (kind->find(state)) {
      state.source.kind = kind;
      return;
    }
  }
}

const char* source_refusal(const ConversionState& state) {
  // Before a source is found this is kAyKind, whose refusal is null, so the log is not refused.
  const SourceKind& kind = source_kind(state);
  return kind.refusal != nullptr ? kind.refusal(state) : nullptr;
}
