// Preparing a 12-megapixel photo for the classifier must cost at most half a JPEG decode on
// top of the decode itself: the resize and normalisation run on every classified photo.
#include <cstdio>
#include <filesystem>

#include "bench.h"
#include "ml/image_tensor.h"
#include "ml/rgb_image.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "support/picture_files.h"

namespace {

bench::Registration photo_figure("load_image_tensor_12mp_vs_decode", 1.5, [] {
  // A camera-sized picture with smooth gradients and fine texture, as photos have.
  auto picture = make_picture(4000, 3000, [](std::size_t x, std::size_t y) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x / 16 + (x * y) % 7),
                                       static_cast<std::uint8_t>(y / 12 + (x ^ y) % 5),
                                       static_cast<std::uint8_t>((x + y) / 28)};
  });
  const std::string jpeg = encode_jpeg(picture, 90);
  const std::string path =
      platform::join_path(platform::temporary_folder(), "quorvane-bench-12mp.jpg");
  if (!platform::write_file_atomically(path, jpeg)) return 1e9;
  double ours = bench::median_seconds([&] { bench::keep(ml::load_image_tensor(path)); }, 5);
  double decode = bench::median_seconds([&] { bench::keep(ml::decode_jpeg(jpeg)); }, 5);
  std::filesystem::remove(path);
  std::fprintf(stderr, "load_image_tensor 12 MP: %.1f ms, JPEG decode alone: %.1f ms\n", ours * 1e3,
               decode * 1e3);
  return ours / decode;
});

}  // namespace
