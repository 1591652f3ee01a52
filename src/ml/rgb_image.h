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

// The largest picture the decoders accept, so that a small file claiming a huge picture
// cannot make them ask for more memory than a desktop has.
inline constexpr std::uint64_t MaxPicturePixels = 16384ull * 16384ull;

// Each decoder takes the whole file's bytes and gives the picture at its full size, or the
// decoder's reason for refusing the data.
Result<RgbImage> decode_png(std::string_view bytes);
Result<RgbImage> decode_jpeg(std::string_view bytes);
Result<RgbImage> decode_webp(std::string_view bytes);

}  // namespace ml
