// Writes small pictures for the photo tests and benchmarks with the system's encoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ml/rgb_image.h"

// A picture whose every pixel is the colour the function gives for (x, y).
ml::RgbImage make_picture(
    std::size_t width, std::size_t height,
    const std::function<std::array<std::uint8_t, 3>(std::size_t, std::size_t)>& colour);

std::string encode_png(const ml::RgbImage& picture);
std::string encode_grey_png(std::size_t width, std::size_t height, std::uint8_t level);
// A 16-bit RGB PNG of one colour without a gamma chunk, as most programs write one.
std::string encode_untagged_png16(std::size_t width, std::size_t height,
                                  std::array<std::uint16_t, 3> colour);
// A 16-bit RGB PNG stored in seven interlaced passes.
std::string encode_interlaced_png16(const ml::RgbImage& picture);

struct JpegForm {
  bool progressive = false;  // with the encoder's own progression
  int scans = 0;             // when above 0: progressive, in exactly this many scans
  bool ycck = false;         // inks stored as YCCK rather than CMYK
};
std::string encode_jpeg(const ml::RgbImage& picture, int quality = 95, const JpegForm& form = {});
// A CMYK JPEG of one ink mix (cyan, magenta, yellow, black; 255 is full ink).
std::string encode_cmyk_jpeg(std::size_t width, std::size_t height,
                             std::array<std::uint8_t, 4> inks);
// A CMYK (or YCCK) JPEG that prints the picture, with some black ink.
std::string encode_ink_jpeg(const ml::RgbImage& picture, const JpegForm& form);
std::string encode_lossless_webp(const ml::RgbImage& picture);
