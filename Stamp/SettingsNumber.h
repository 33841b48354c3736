#pragma once

#include <cstdint>
#include <string>

namespace stamp {

// The whole number that a settings value holds, or `fallback`: leading
// spaces, one optional sign, then decimal digits within 32 bits or a
// hexadecimal prefix ($, x, X, 0x, 0X) with at most eight significant digits
// taken as a two's-complement value; nothing may follow the digits.
std::int32_t ParseSettingsNumber(const std::string& text, std::int32_t fallback);

}  // namespace stamp
