// Resampling with a triangle (tent) filter, each axis on its own. When shrinking, the tent
// widens with the scale factor so that every source pixel contributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ml/rgb_image.h"

namespace ml {

// The source pixels and normalised weights that make one destination pixel (or row).
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> triangle_taps(std::size_t source_size, std::size_t target_size);

// Adds the source rows, weighted by the taps, to one row of sums; rows[k] is the source row
// taps.first + k, `length` samples long.
void add_weighted_rows(const std::uint8_t* const* rows, const Taps& taps, std::size_t length,
                       float* sums);

// Resamples one row of sums across, into the destination row of RGB samples.
void resample_row(const float* sums, const std::vector<Taps>& column_taps, std::uint8_t* out);

// Resizes a picture while it is being decoded: rows are taken from the top and each
// destination row is made as soon as its last source row has arrived, so only the few source
// rows one destination row spans are ever held. A picture already of the target size is
// taken unchanged.
class TriangleResizer final : public RowSink {
 public:
  TriangleResizer(std::size_t width, std::size_t height);

  void start(std::size_t source_width, std::size_t source_height) override;
  std::uint8_t* next_row() override;
  void row_written() override;

  // The resized picture, once every source row has been written.
  const RgbImage& picture() const { return target_; }

 private:
  bool unchanged() const;
  void make_ready_rows();

  RgbImage target_;
  std::size_t source_width_ = 0;
  std::size_t source_height_ = 0;
  std::vector<Taps> row_taps_;
  std::vector<Taps> column_taps_;
  // The latest source rows, source row r at slot r % window_rows_.
  std::vector<std::uint8_t> window_;
  std::size_t window_rows_ = 0;
  std::size_t rows_written_ = 0;
  std::size_t rows_made_ = 0;
  std::vector<float> sums_;
  std::vector<const std::uint8_t*> tap_rows_;
};

}  // namespace ml
