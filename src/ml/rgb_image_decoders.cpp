#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "ml/rgb_image.h"

namespace ml {

namespace {

Result<void> accept_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width * height > MaxPicturePixels) {
    return Failure("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is not supported");
  }
  return {};
}

struct FreeSamples {
  void operator()(std::uint8_t* samples) const { std::free(samples); }
};
using WholePicture = std::unique_ptr<std::uint8_t[], FreeSamples>;

// Room for a whole picture, for the decoders that only write whole pictures. It starts
// black, as the PNG reader lays a transparent picture over what the buffer holds. calloc
// takes a large block as fresh pages, which the system hands over already zero, so a
// camera-sized picture is not cleared a second time.
Result<WholePicture> black_picture(std::size_t width, std::size_t height) {
  WholePicture samples(static_cast<std::uint8_t*>(std::calloc(width * height, 3)));
  if (!samples) return Failure("out of memory");
  return samples;
}

void hand_over_rows(const std::uint8_t* samples, std::size_t width, std::size_t height,
                    RowSink& rows) {
  rows.start(width, height);
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(rows.next_row(), samples + y * width * 3, width * 3);
    rows.row_written();
  }
}

}  // namespace

Result<void> decode_png(std::string_view bytes, RowSink& rows) {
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
  if (auto accepted = accept_size(image.width, image.height); !accepted) {
    png_image_free(&image);
    return accepted;
  }
  auto samples = black_picture(image.width, image.height);
  if (!samples) {
    png_image_free(&image);
    return Failure(samples.error());
  }
  if (!png_image_finish_read(&image, nullptr, samples->get(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return Failure(reason);
  }
  hand_over_rows(samples->get(), image.width, image.height, rows);
  return {};
}

namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps back here.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  std::jmp_buf return_point;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leave_jpeg_decoder(j_common_ptr info) {
  auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
  trap->manager.format_message(info, trap->message);
  std::longjmp(trap->return_point, 1);
}

// libjpeg calls this between units of work, also while it reads in the scans of a
// progressive picture before the first row comes out.
void refuse_excess_scans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= MaxJpegScans) return;
  auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
  std::snprintf(trap->message, sizeof trap->message,
                "a JPEG of more than %d scans is not supported", MaxJpegScans);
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

Result<void> decode_jpeg(std::string_view bytes, RowSink& rows) {
  jpeg_decompress_struct info{};
  JpegErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = leave_jpeg_decoder;
  trap.manager.emit_message = ignore_jpeg_warning;
  trap.progress.progress_monitor = refuse_excess_scans;
  // Declared before the jump point, so that a jump back finds it and can destroy it.
  std::vector<std::uint8_t> cmyk_row;
  if (setjmp(trap.return_point)) {
    jpeg_destroy_decompress(&info);
    return Failure(std::string(trap.message));
  }
  jpeg_create_decompress(&info);
  info.progress = &trap.progress;  // creating the decompressor clears it
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (auto accepted = accept_size(info.output_width, info.output_height); !accepted) {
    jpeg_destroy_decompress(&info);
    return accepted;
  }
  if (inks) cmyk_row.resize(std::size_t{info.output_width} * 4);
  rows.start(info.output_width, info.output_height);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out = rows.next_row();
    JSAMPROW row = inks ? cmyk_row.data() : out;
    jpeg_read_scanlines(&info, &row, 1);
    if (inks) cmyk_row_to_rgb(cmyk_row.data(), info.output_width, info.saw_Adobe_marker, out);
    rows.row_written();
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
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

Result<void> decode_webp(std::string_view bytes, RowSink& rows) {
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features);
  if (status != VP8_STATUS_OK) return Failure(webp_status_text(status));
  // For an animation these are the canvas's, which its header may claim as large as it likes.
  const auto width = static_cast<std::size_t>(features.width);
  const auto height = static_cast<std::size_t>(features.height);
  if (auto accepted = accept_size(width, height); !accepted) return accepted;
  // The still-picture decoder refuses animations; nothing is set aside for one.
  if (features.has_animation) return Failure(std::string("WebP decoding failed"));
  auto samples = black_picture(width, height);
  if (!samples) return Failure(samples.error());
  if (!WebPDecodeRGBInto(data, bytes.size(), samples->get(), width * height * 3,
                         static_cast<int>(width * 3))) {
    return Failure(std::string("WebP decoding failed"));
  }
  hand_over_rows(samples->get(), width, height, rows);
  return {};
}

}  // namespace ml
