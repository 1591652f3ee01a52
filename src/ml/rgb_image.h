// Decoded pictures: 8-bit RGB samples, rows from the top, three bytes a pixel, and the
// decoders that hand them over row by row.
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

// Every scan of a progressive JPEG passes over the whole picture, and an empty scan takes a
// few bytes, so a small file of many scans could hold the decoder for minutes. Encoders
// write about ten.
inline constexpr int MaxJpegScans = 100;

// Where a decoder puts the rows of a picture, from the top.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The picture's size, once the decoder has accepted it; called before the first row.
  virtual void start(std::size_t width, std::size_t height) = 0;
  // Room for the next row's width * 3 samples, which the decoder fills before `row_written`.
  virtual std::uint8_t* next_row() = 0;
  virtual void row_written() = 0;
};

// Each decoder takes the whole file's bytes and hands every row of the picture at its full
// size to the sink, or gives the decoder's reason for refusing the data.
Result<void> decode_png(std::string_view bytes, RowSink& rows);
Result<void> decode_jpeg(std::string_view bytes, RowSink& rows);
Result<void> decode_webp(std::string_view bytes, RowSink& rows);

}  // namespace ml
