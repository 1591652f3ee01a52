#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "ml/rgb_image.h"

namespace ml {

namespace {

// A picture of the claimed size with room for its samples, or the refusal.
Result<RgbImage> picture_of_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width * height > MaxPicturePixels) {
    return Failure("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is not supported");
  }
  return RgbImage{width, height, std::vector<std::uint8_t>(width * height * 3)};
}

}  // namespace

Result<RgbImage> decode_png(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string reason = image.message;
    png_image_free(&image);
    return Failure(reason);
  }
  // The simplified reader converts grey, palette, 16-bit and alpha pictures to 8-bit RGB.
  // It would take 16-bit samples without a gamma chunk as linear light and brighten them;
  // they are encoded like 8-bit ones, so they are only scaled down.
  image.format = PNG_FORMAT_RGB;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  auto picture = picture_of_size(image.width, image.height);
  if (!picture) {
    png_image_free(&image);
    return picture;
  }
  if (!png_image_finish_read(&image, nullptr, picture->samples.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return Failure(reason);
  }
  return picture;
}

namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps back here.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf return_point;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leave_jpeg_decoder(j_common_ptr info) {
  auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
  trap->manager.format_message(info, trap->message);
  std::longjmp(trap->return_point, 1);
}

void ignore_jpeg_warning(j_common_ptr, int) {}

// libjpeg converts CMYK and YCCK pictures only to CMYK. Writers that leave an Adobe marker
// (Photoshop among them) store the four inks inverted.
void cmyk_row_to_rgb(const std::uint8_t* cmyk, std::size_t pixels, bool inverted,
                     std::uint8_t* rgb) {
  auto ink = [&](std::uint8_t stored) { return inverted ? stored : 255 - stored; };
  for (std::size_t pixel = 0; pixel < pixels; ++pixel, cmyk += 4, rgb += 3) {
    const unsigned black = ink(cmyk[3]);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      rgb[channel] = static_cast<std::uint8_t>((ink(cmyk[channel]) * black + 127) / 255);
    }
  }
}

}  // namespace

Result<RgbImage> decode_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = leave_jpeg_decoder;
  trap.manager.emit_message = ignore_jpeg_warning;
  // Declared before the jump point, so that a jump back finds them and can destroy them.
  Result<RgbImage> picture;
  std::vector<std::uint8_t> cmyk_row;
  if (setjmp(trap.return_point)) {
    jpeg_destroy_decompress(&info);
    return Failure(std::string(trap.message));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  picture = picture_of_size(info.output_width, info.output_height);
  if (!picture) {
    jpeg_destroy_decompress(&info);
    return picture;
  }
  if (inks) cmyk_row.resize(picture->width * 4);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out =
        picture->samples.data() + std::size_t{info.output_scanline} * picture->width * 3;
    JSAMPROW row = inks ? cmyk_row.data() : out;
    jpeg_read_scanlines(&info, &row, 1);
    if (inks) cmyk_row_to_rgb(cmyk_row.data(), picture->width, info.saw_Adobe_marker, out);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

namespace {

std::string webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "not a valid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "truncated WebP data";
    default:
      return "WebP decoding failed";
  }
}

}  // namespace

Result<RgbImage> decode_webp(std::string_view bytes) {
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features);
  if (status != VP8_STATUS_OK) return Failure(webp_status_text(status));
  auto picture = picture_of_size(static_cast<std::uint64_t>(features.width),
                                 static_cast<std::uint64_t>(features.height));
  if (!picture) return picture;
  int stride = features.width * 3;
  if (!WebPDecodeRGBInto(data, bytes.size(), picture->samples.data(), picture->samples.size(),
                         stride)) {
    return Failure(std::string("WebP decoding failed"));
  }
  return picture;
}

}  // namespace ml
