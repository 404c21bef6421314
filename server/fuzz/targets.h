#pragma once
// Fuzz targets as plain functions: libFuzzer entry points wrap them (clang
// builds), and the regression test replays the seed corpora through them
// with any compiler. Each returns false when an invariant broke.
#include <cstddef>
#include <cstdint>

bool veskora_fuzz_snapshot(const std::uint8_t* data, std::size_t size);
bool veskora_fuzz_request(const std::uint8_t* data, std::size_t size);
