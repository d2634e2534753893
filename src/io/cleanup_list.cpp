#include "io/cleanup_list.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kSlots = kMostListedTemporaries;
constexpr std::size_t kLongestPath = 4096;

// A slot is free, taken by a thread that is writing its path, or holds a
// whole path that the handler may remove. Lock-free atomics are safe to read
// in a signal handler.
enum SlotState : int { kFree = 0, kFilling = 1, kListed = 2 };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

char listed_paths[kSlots][kLongestPath];
std::atomic<int> slot_states[kSlots];
std::atomic<bool> ending{false};
std::atomic<int> creating{0};
// The handler's wait for creations under way is bounded: on the thread it
// interrupts, a creation under way cannot end before it returns.
constexpr long kLongestWait = 50'000'000;

}  // namespace

int list_temporary(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    int expected = kFree;
    if (!slot_states[slot].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(listed_paths[slot], path.c_str(), path.size() + 1);
    // The path is whole before the handler may see the slot listed.
    slot_states[slot].store(kListed);
    return slot;
  }
  return -1;
}

void unlist_temporary(int slot) {
  if (slot >= 0) slot_states[slot].store(kFree);
}

bool begin_creating_temporary() {
  creating.fetch_add(1);
  if (!ending.load()) return true;
  creating.fetch_sub(1);
  return false;
}

void end_creating_temporary() { creating.fetch_sub(1); }

void remove_listed_temporaries() {
  ending.store(true);
  for (long waited = 0; creating.load() > 0 && waited < kLongestWait; ++waited) {
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot_states[slot].load() == kListed) unlink(listed_paths[slot]);
  }
}
