/*
 * Builds test pictures in memory and encodes them into PNG, JPEG and WebP byte strings with
 * libpng, libjpeg and libwebp, including rarer forms: 16-bit linear PNG without its gAMA chunk,
 * Adam7-interlaced 16-bit PNG, CMYK JPEG and JPEG with a chosen number of progressive scans.
 * Pictures are ml::RgbImage values whose samples run row by row, three bytes per pixel, and each
 * encoder returns the whole file as a string.
 */
#include "support/picture_files.h"

#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

ml::RgbImage make_picture(
    std::size_t width, std::size_t height,
    const std::function<std::array<std::uint8_t, 3>(std::size_t, std::size_t)>& colour) {
  // Pixel (x, y) starts at sample (y * width + x) * 3; in a 4-wide picture, (1, 2) starts at 27.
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
  // The first call only measures, with no buffer; the second writes, and the resize keeps the
  // string at the size it reports. Row stride 0 means rows packed without gaps.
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
  // i % 3 picks the channel, so every pixel gets the same three values.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = colour[i % 3];
  std::string bytes = encode_png_samples(width, height, PNG_FORMAT_LINEAR_RGB,
                                         reinterpret_cast<const std::uint8_t*>(samples.data()));
  // The writer marks linear samples with a gAMA chunk: length, type, 4 data bytes, CRC.
  std::size_t gamma = bytes.find("gAMA");
  if (gamma == std::string::npos) throw std::runtime_error("no gAMA chunk to remove");
  // Starting 4 bytes before the type, 4 + 4 + 4 + 4 = 16 bytes cover the whole chunk; only the
  // first "gAMA" found is removed.
  bytes.erase(gamma - 4, 16);
  return bytes;
}

std::string encode_interlaced_png16(const ml::RgbImage& picture) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  std::string bytes;
  // Output goes through this callback, which appends each piece to `bytes`, the io pointer given
  // here; no flush function is set.
  png_set_write_fn(
      writer, &bytes,
      [](png_structp writer, png_bytep data, std::size_t size) {
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<char*>(data), size);
      },
      nullptr);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 16, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  // Big-endian 16-bit samples, each 8-bit sample v widened to v * 257.
  std::vector<std::uint8_t> samples(picture.samples.size() * 2);
  for (std::size_t i = 0; i < picture.samples.size(); ++i) {
    // Both bytes of a sample take v, so 0xC8 becomes 0xC8C8, which is 200 * 257 = 51400.
    samples[2 * i] = samples[2 * i + 1] = picture.samples[i];
  }
  std::vector<png_bytep> rows(picture.height);
  for (std::size_t y = 0; y < picture.height; ++y) {
    // A row holds width × 3 channels × 2 bytes; with width 10, row y starts 60y bytes in.
    rows[y] = samples.data() + y * picture.width * 6;
  }
  png_set_interlace_handling(writer);
  png_write_image(writer, rows.data());
  png_write_end(writer, info);
  png_destroy_write_struct(&writer, &info);
  return bytes;
}

namespace {

// A progressive scan script of `count` scans: the DC coefficients of every component, then
// single-coefficient AC bands sent bit plane by bit plane, as many as are asked for.
std::vector<jpeg_scan_info> many_scans(int components, int count) {
  std::vector<jpeg_scan_info> scans;
  // The first scan carries the DC coefficient (Ss = Se = 0) of the first `components` entries of
  // the list, at full precision (Ah = Al = 0).
  jpeg_scan_info dc{components, {0, 1, 2, 3}, 0, 0, 0, 0};
  scans.push_back(dc);
  constexpr int TopBit = 10;  // the highest Al libjpeg accepts for 8-bit samples
  for (int component = 0; component < components; ++component) {
    for (int coefficient = 1; coefficient < 64; ++coefficient) {
      for (int bit = TopBit; bit >= 0; --bit) {
        if (static_cast<int>(scans.size()) == count) return scans;
        // A band's first scan has Ah 0 and Al 10; each later one refines by one bit with Ah one
        // above its Al, down to Al 0 Ah 1, so 11 scans per coefficient.
        const int previous = bit == TopBit ? 0 : bit + 1;
        scans.push_back({1, {component}, coefficient, coefficient, previous, bit});
      }
    }
  }
  // At most 1 + 63 × 11 × components scans fit, 2080 for three components; asking for more, or for
  // none, ends here.
  if (static_cast<int>(scans.size()) != count) throw std::runtime_error("too many scans asked");
  return scans;
}

std::string encode_jpeg_samples(std::size_t width, std::size_t height, int components,
                                J_COLOR_SPACE colour_space, const std::uint8_t* samples,
                                int quality, const JpegForm& form) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg's standard error handler is used, so a libjpeg error ends the process instead of
  // throwing.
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
  if (form.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  std::vector<jpeg_scan_info> script;
  // A scan count overrides `progressive`; `script` must outlive jpeg_finish_compress because
  // scan_info points into it.
  if (form.scans > 0) {
    script = many_scans(components, form.scans);
    info.scan_info = script.data();
    info.num_scans = form.scans;
  } else if (form.progressive) {
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are packed: row r starts r * width * components bytes in, so row 2 of an 8-wide RGB
    // picture starts at 48.
    auto row = const_cast<JSAMPROW>(samples + info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  // jpeg_mem_dest allocated the buffer, so it is copied into the string and then freed.
  std::free(buffer);
  return bytes;
}

// libjpeg marks CMYK with an Adobe marker, which readers take to mean inverted inks, so the
// stored value is 255 minus the ink.
std::string encode_ink_samples(std::size_t width, std::size_t height,
                               const std::vector<std::uint8_t>& inks, const JpegForm& form) {
  std::vector<std::uint8_t> stored(inks.size());
  for (std::size_t i = 0; i < inks.size(); ++i) stored[i] = 255 - inks[i];
  return encode_jpeg_samples(width, height, 4, JCS_CMYK, stored.data(), 100, form);
}

}  // namespace

std::string encode_jpeg(const ml::RgbImage& picture, int quality, const JpegForm& form) {
  return encode_jpeg_samples(picture.width, picture.height, 3, JCS_RGB, picture.samples.data(),
                             quality, form);
}

std::string encode_cmyk_jpeg(std::size_t width, std::size_t height,
                             std::array<std::uint8_t, 4> inks) {
  std::vector<std::uint8_t> samples(width * height * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = inks[i % 4];
  return encode_ink_samples(width, height, samples, {});
}

std::string encode_ink_jpeg(const ml::RgbImage& picture, const JpegForm& form) {
  std::vector<std::uint8_t> inks(picture.width * picture.height * 4);
  for (std::size_t pixel = 0; pixel < picture.width * picture.height; ++pixel) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Inks are the RGB complement and black is a quarter of red; pixel (200, 100, 0) gives inks
      // (55, 155, 255, 50), which encode_ink_samples stores as (200, 100, 0, 205).
      inks[pixel * 4 + channel] = 255 - picture.samples[pixel * 3 + channel];
    }
    inks[pixel * 4 + 3] = picture.samples[pixel * 3] / 4;  // some black as well
  }
  return encode_ink_samples(picture.width, picture.height, inks, form);
}

std::string encode_lossless_webp(const ml::RgbImage& picture) {
  std::uint8_t* output = nullptr;
  // Row stride is width * 3 bytes; libwebp allocates `output`, released with WebPFree after the
  // copy, and a returned size of 0 means failure.
  std::size_t size = WebPEncodeLosslessRGB(picture.samples.data(), static_cast<int>(picture.width),
                                           static_cast<int>(picture.height),
                                           static_cast<int>(picture.width * 3), &output);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::string bytes(reinterpret_cast<char*>(output), size);
  WebPFree(output);
  return bytes;
}
