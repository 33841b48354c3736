// The title and text of the error box that ends a failed run.
#pragma once

#include <cstdint>
#include <string>

namespace stamp {

std::string ErrorBoxTitle();

// All texts UTF-8. Lines end with CR LF.
std::string ErrorBoxText(const std::string& kind, const std::string& executableFileName,
                         std::uint32_t offset, const std::string& message);

}  // namespace stamp
