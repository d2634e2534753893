#include "io/cleanup_list.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// At most one temporary file per chip is open at a time. The paths are
// written before the slot is marked in use, so that the handler only ever
// reads whole paths.
constexpr int kSlots = 4;
constexpr std::size_t kLongestPath = 4096;
char listed_paths[kSlots][kLongestPath];
volatile std::sig_atomic_t in_use[kSlots];

}  // namespace

int list_temporary(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (in_use[slot] != 0) continue;
    std::memcpy(listed_paths[slot], path.c_str(), path.size() + 1);
    // The path is whole before the handler may see the slot in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_use[slot] = 1;
    return slot;
  }
  return -1;
}

void unlist_temporary(int slot) {
  if (slot >= 0) in_use[slot] = 0;
}

void remove_listed_temporaries() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (in_use[slot] != 0) unlink(listed_paths[slot]);
  }
}
