/*
 * Turns a PNG, JPEG or WebP photo into the classifier's float tensor. The file is read up to the
 * scan size limit and decoded by the decoder its extension picks. Its rows stream into a triangle
 * resizer targeting 224 x 224. Each 8-bit sample of the result is then mapped through a 256-entry
 * table to a value from -1 to 1 and stored in its colour's plane.
 */
#include "ml/image_tensor.h"

#include <array>

#include "file_access/file_head.h"
#include "ml/rgb_image.h"
#include "ml/triangle_resize.h"
#include "platform/path_names.h"

namespace ml {

namespace {

using Decoder = Result<void> (*)(std::string_view, RowSink&);

Result<Decoder> decoder_for(std::string_view path) {
  std::string extension = platform::lowered_extension(path);
  if (extension == "png") return decode_png;
  if (extension == "jpg" || extension == "jpeg") return decode_jpeg;
  if (extension == "webp") return decode_webp;
  return Failure("no decoder for the file's extension");
}

// The picture is decoded at its full size, but its rows go to the resize as they come out. No
// larger file is ever scanned, so none is read whole either.
Result<void> decode_file(platform::ReadOnlyFile& file, std::string_view path, RowSink& rows) {
  auto bytes = file.read_rest(file_access::MaxScanFileSize);
  if (!bytes) return Failure(bytes.error());
  auto decode = decoder_for(path);
  if (!decode) return Failure(decode.error());
  return (*decode)(*bytes, rows);
}

// b / 127.5 - 1 for every 8-bit value, in 32-bit arithmetic.
const std::array<float, 256>& normalised_values() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    // 0 maps to -1, 255 to 1 and 128 to about 0.0039; the table is built once, at its first use.
    for (int b = 0; b < 256; ++b) values[b] = static_cast<float>(b) / 127.5f + -1.0f;
    return values;
  }();
  return table;
}

}  // namespace

Result<std::vector<float>> load_image_tensor(std::string_view path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return Failure("Could not decode image: " + file.error());
  return load_image_tensor(std::move(*file), path);
}

Result<std::vector<float>> load_image_tensor(platform::ReadOnlyFile file, std::string_view path) {
  TriangleResizer resizer(TensorSide, TensorSide);
  auto decoded = decode_file(file, path, resizer);
  if (!decoded) return Failure("Could not decode image: " + decoded.error());
  const RgbImage& picture = resizer.picture();
  const auto& normalised = normalised_values();
  std::vector<float> values(TensorValues);
  // Samples are interleaved R, G, B; for example, pixel 5 reads samples 15 to 17 and writes values
  // 5, 50,181 and 100,357.
  for (std::size_t pixel = 0; pixel < TensorPlane; ++pixel) {
    const std::uint8_t* rgb = picture.samples.data() + pixel * 3;
    values[pixel] = normalised[rgb[0]];
    values[TensorPlane + pixel] = normalised[rgb[1]];
    values[2 * TensorPlane + pixel] = normalised[rgb[2]];
  }
  return values;
}

}  // namespace ml
