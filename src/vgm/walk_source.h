#pragma once
// The one entry of every walk over a log's writes (the first walk, both
// slicing rules and their second look at a stretch, --timing, the page's
// log player): the commands of the source found (state.source), handed to
// the handler as AY writes, waits and clock changes, through the source's
// translator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/conversion_state.h"
#include "vgm/any_source.h"
#include "vgm/commands.h"
#include "vgm/source_kinds.h"
#include "vgm/ssg_writes.h"

namespace vgm {

// A walk that starts in the middle of the music, for one chip's writes:
// that chip's clock index there, as the walk before it told.
struct ResumeAt {
  std::size_t chip = 0;
  std::uint8_t clock = 0;
};

namespace detail {

// The walk over [from, to) by walk_range(from, to), split at the loop point
// for a handler with pass_loop_point() when a command may start there: the
// handler passes it only when a command starts exactly there.
template <typename Handler, typename WalkRange>
WalkStop walk_split_at_loop_point(const ConversionState& state, std::uint64_t from, std::uint64_t to,
                                  Handler& handler, WalkRange walk_range) {
  if constexpr (requires { handler.pass_loop_point(); }) {
    const std::uint64_t loop_pos = state.loop_pos;  // 0: no loop point
    const std::uint64_t size = state.file_bytes.size();
    if (loop_pos != 0 && loop_pos >= from && loop_pos < std::min(to, size)) {
      const WalkStop before = walk_range(from, loop_pos);
      if (before.end != WalkEnd::limit) return before;
      if (before.pos == loop_pos) handler.pass_loop_point();
      return walk_range(before.pos, to);
    }
  }
  return walk_range(from, to);
}

// A source of Translation::any: its translator, over the handler behind SourceHandler.
template <typename Handler>
WalkStop walk_any_source(const ConversionState& state, CommandSet set, std::uint64_t from, std::uint64_t to,
                         Handler& handler, const ResumeAt* resume) {
  ErasedHandler<Handler> erased(handler);
  const std::unique_ptr<SourceTranslator> translator = source_kind(state).translator(state, erased);
  if (resume != nullptr) translator->resume(resume->chip, resume->clock);
  return walk_split_at_loop_point(state, from, to, handler,
                                  [&](std::uint64_t a, std::uint64_t b) { return translator->walk(set, a, b); });
}

}  // namespace detail

// walk_source (below) for a state whose source is one compiled into every
// walk (any translation but Translation::any): for a caller that must know
// its handler's address is taken nowhere else.
template <typename Handler>
[[gnu::always_inline]] inline WalkStop walk_built_in_source(const ConversionState& state, CommandSet set,
                                                            std::uint64_t from, std::uint64_t to, Handler& handler,
                                                            const ResumeAt* resume = nullptr) {
  const std::span<const std::uint8_t> bytes(state.file_bytes);
  if (source_kind(state).translation == Translation::opn_ssg) {
    SsgWrites ssg_writes(handler, state);
    if (resume != nullptr) ssg_writes.set_select(resume->chip, resume->clock);
    return detail::walk_split_at_loop_point(state, from, to, handler, [&](std::uint64_t a, std::uint64_t b) {
      return walk_commands(set, bytes, a, b, ssg_writes);
    });
  }
  return detail::walk_split_at_loop_point(state, from, to, handler, [&](std::uint64_t a, std::uint64_t b) {
    return walk_commands(set, bytes, a, b, handler);
  });
}

// Walks the commands that start in [from, to) of the set given, handing the
// handler (a walk handler, see vgm/commands.h) the source's writes as AY
// writes; a handler with pass_loop_point() is told of the loop point, and
// one with clock_change(chip, clock, registers) of each change of a chip's
// clock (vgm/ssg_writes.h says when). resume: the walk starts past the
// music's start.
template <typename Handler>
[[gnu::always_inline]] inline WalkStop walk_source(const ConversionState& state, CommandSet set, std::uint64_t from,
                                                   std::uint64_t to, Handler& handler,
                                                   const ResumeAt* resume = nullptr) {
  if (source_kind(state).translation == Translation::any) {
    return detail::walk_any_source(state, set, from, to, handler, resume);
  }
  return walk_built_in_source(state, set, from, to, handler, resume);
}

// The same, reading the commands of the state's set (command_set).
template <typename Handler>
[[gnu::always_inline]] inline WalkStop walk_source(const ConversionState& state, std::uint64_t from, std::uint64_t to,
                                                   Handler& handler, const ResumeAt* resume = nullptr) {
  return walk_source(state, command_set(state), from, to, handler, resume);
}

}  // namespace vgm
