#pragma once

#include <cstddef>
#include <cstdint>

// The entry point the fuzzer's own main calls with each input: declared here
// so that each target's definition has its prototype.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
