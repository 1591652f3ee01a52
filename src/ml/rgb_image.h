// A decoded picture: 8-bit RGB samples, rows from the top, three bytes a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace ml {

struct RgbImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> samples;  // width * height * 3
};

// Each decoder takes the whole file's bytes and gives the picture at its full size, or the
// decoder's reason for refusing the data.
Result<RgbImage> decode_png(std::string_view bytes);
Result<RgbImage> decode_jpeg(std::string_view bytes);
Result<RgbImage> decode_webp(std::string_view bytes);

}  // namespace ml
