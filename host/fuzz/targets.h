#pragma once
// Fuzz targets as plain functions: libFuzzer entry points wrap them (clang
// builds), and the regression test replays the seed corpora through them
// with any compiler. Each returns false when an invariant broke.
#include <cstddef>
#include <cstdint>

// One page message through the bridge, as a page of the app would post it.
bool veskora_fuzz_bridge(const std::uint8_t* data, std::size_t size);
