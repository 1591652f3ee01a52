// Preparing a 12-megapixel photo for the classifier must cost at most half a JPEG decode on
// top of the decode itself: the resize and normalisation run on every classified photo. The
// reference decodes the same file as a streaming decoder does, each row into one buffer.
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "bench.h"
#include "ml/image_tensor.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "support/picture_files.h"

namespace {

// The sum of the decoded samples, so that the decode cannot be left out.
unsigned streaming_decode(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(std::size_t{info.output_width} * 3);
  unsigned sum = 0;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows = row.data();
    jpeg_read_scanlines(&info, &rows, 1);
    sum += row[info.output_scanline % row.size()];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return sum;
}

Result<double> tensor_over_decode() {
  // A camera-sized picture with smooth gradients and fine texture, as photos have.
  auto picture = make_picture(4000, 3000, [](std::size_t x, std::size_t y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x / 16 + (x * y) % 7),
                                       static_cast<std::uint8_t>(y / 12 + (x ^ y) % 5),
                                       static_cast<std::uint8_t>((x + y) / 28)};
  });
  const std::string jpeg = encode_jpeg(picture, 90);
  const std::string path =
      platform::join_path(platform::temporary_folder(), "quorvane-bench-12mp.jpg");
  if (auto written = platform::write_file_atomically(path, jpeg); !written) {
    return Failure("cannot write the photo: " + written.error());
  }
  const bench::Comparison seconds =
      bench::compare_seconds([&] { bench::keep(ml::load_image_tensor(path)); },
                             [&] { bench::keep(streaming_decode(jpeg)); });
  std::filesystem::remove(path);
  std::fprintf(stderr, "load_image_tensor 12 MP: %.1f ms, streaming JPEG decode: %.1f ms\n",
               seconds.ours * 1e3, seconds.reference * 1e3);
  return seconds.ratio;
}

bench::Registration photo_figure("load_image_tensor_12mp_vs_streaming_decode", 1.5,
                                 tensor_over_decode);

}  // namespace
