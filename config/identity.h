// Who the application is: the names the system and the user see.
#pragma once

#include <string_view>

#include "config/build_settings.h"

namespace identity {

// The version as three numbers, each taken from its own build setting.
struct SemanticVersion {
  unsigned major;
  unsigned minor;
  unsigned patch;
};

inline constexpr std::string_view product_name = "Quorvane";
inline constexpr std::string_view identifier = "com.lumarkle.quorvane";
// The version as text, exactly as the build settings give it.
inline constexpr std::string_view version = build_settings::version;
inline constexpr SemanticVersion semantic_version{
    build_settings::version_major, build_settings::version_minor, build_settings::version_patch};
inline constexpr std::string_view description =
    "Quorvane - Local AI security scanner for files, links, messages, photos and conversations";
// The authors shown to the user are the build's publisher setting.
inline constexpr std::string_view authors = build_settings::publisher;
// The package name is a fixed string, not derived from the product name.
inline constexpr std::string_view package_name = "quorvane-app";

}  // namespace identity
