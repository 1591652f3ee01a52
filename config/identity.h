// Who the application is: the names the system and the user see.
#pragma once

#include <string_view>

namespace identity {

inline constexpr std::string_view product_name = "Quorvane";
inline constexpr std::string_view identifier = "com.lumarkle.quorvane";
inline constexpr std::string_view version = "0.9.0";

}  // namespace identity
