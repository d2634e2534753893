#pragma once

#include <string>

#include "driver/conversion_state.h"

// Reads the whole file at path into file_bytes. On failure prints one line
// naming the path and the reason and returns false.
bool load_input(ConversionState& state, const std::string& path);
