#include <cstdio>
#include <new>

#include "driver/conversion_state.h"
#include "driver/run.h"

namespace {

// The one record of the run, alive from start-up to exit.
ConversionState state;

}  // namespace

int main(int argc, char** argv) {
  try {
    return run_tickdump(argc, argv, state);
  } catch (const std::bad_alloc&) {
    std::printf("out of memory\n");
    return 1;
  }
}
