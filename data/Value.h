#pragma once
#include <cstdint>
#include <string>
#include <variant>

// One stored value of a field: blank, a whole number, a floating-point number
// or a UTF-8 text. Which alternative a field uses follows from its kind.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isBlank(const TValue &v) { return std::holds_alternative<std::monostate>(v); }
