// The application's one window, as the shell creates it when the event loop is ready.
#pragma once

#include <string_view>

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // an asset of the page, not an external address
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowConfig MainWindow{
    "main", "index.html", "Quorvane - AI-Powered Protection", 900, 700, 800, 600,
};
