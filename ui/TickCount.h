#pragma once
#include <cstdint>
#include <functional>

// Milliseconds of a monotonic clock, for timing between keys (type-ahead).
// Tests drive the clock instead of sleeping.
std::int64_t tickCount();
// Replaces the clock; an empty function restores the real one.
void setTickCountSource(std::function<std::int64_t()> source);
