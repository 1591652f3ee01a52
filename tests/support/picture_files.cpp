#include "support/picture_files.h"

#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

ml::RgbImage make_picture(
    std::size_t width, std::size_t height,
    const std::function<std::array<std::uint8_t, 3>(std::size_t, std::size_t)>& colour) {
  ml::RgbImage picture{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      auto rgb = colour(x, y);
      std::copy(rgb.begin(), rgb.end(), picture.samples.begin() + (y * width + x) * 3);
    }
  }
  return picture;
}

namespace {

std::string encode_png_samples(std::size_t width, std::size_t height, std::uint32_t format,
                               const std::uint8_t* samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, samples, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, samples, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::string encode_png(const ml::RgbImage& picture) {
  return encode_png_samples(picture.width, picture.height, PNG_FORMAT_RGB, picture.samples.data());
}

std::string encode_grey_png(std::size_t width, std::size_t height, std::uint8_t level) {
  std::vector<std::uint8_t> samples(width * height, level);
  return encode_png_samples(width, height, PNG_FORMAT_GRAY, samples.data());
}

std::string encode_untagged_png16(std::size_t width, std::size_t height,
                                  std::array<std::uint16_t, 3> colour) {
  std::vector<std::uint16_t> samples(width * height * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = colour[i % 3];
  std::string bytes = encode_png_samples(width, height, PNG_FORMAT_LINEAR_RGB,
                                         reinterpret_cast<const std::uint8_t*>(samples.data()));
  // The writer marks linear samples with a gAMA chunk: length, type, 4 data bytes, CRC.
  std::size_t gamma = bytes.find("gAMA");
  if (gamma == std::string::npos) throw std::runtime_error("no gAMA chunk to remove");
  bytes.erase(gamma - 4, 16);
  return bytes;
}

namespace {

std::string encode_jpeg_samples(std::size_t width, std::size_t height, int components,
                                J_COLOR_SPACE colour_space, const std::uint8_t* samples,
                                int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = colour_space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(samples + info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

}  // namespace

std::string encode_jpeg(const ml::RgbImage& picture, int quality) {
  return encode_jpeg_samples(picture.width, picture.height, 3, JCS_RGB, picture.samples.data(),
                             quality);
}

std::string encode_cmyk_jpeg(std::size_t width, std::size_t height,
                             std::array<std::uint8_t, 4> inks) {
  // libjpeg marks CMYK with an Adobe marker, which readers take to mean inverted inks.
  std::vector<std::uint8_t> samples(width * height * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 255 - inks[i % 4];
  return encode_jpeg_samples(width, height, 4, JCS_CMYK, samples.data(), 100);
}

std::string encode_lossless_webp(const ml::RgbImage& picture) {
  std::uint8_t* output = nullptr;
  std::size_t size = WebPEncodeLosslessRGB(picture.samples.data(), static_cast<int>(picture.width),
                                           static_cast<int>(picture.height),
                                           static_cast<int>(picture.width * 3), &output);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::string bytes(reinterpret_cast<char*>(output), size);
  WebPFree(output);
  return bytes;
}
