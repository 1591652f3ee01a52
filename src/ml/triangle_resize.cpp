#include "ml/triangle_resize.h"

#include <algorithm>
#include <cmath>

namespace ml {

// Pixel i covers [i, i + 1) and is centred on i + 0.5, on both axes. Taps that fall outside
// the picture are dropped and the rest renormalised, so edges keep their brightness.
std::vector<Taps> triangle_taps(std::size_t source_size, std::size_t target_size) {
  double scale = static_cast<double>(source_size) / static_cast<double>(target_size);
  double spread = std::max(scale, 1.0);  // the tent's half-width in source pixels
  std::vector<Taps> all(target_size);
  for (std::size_t out = 0; out < target_size; ++out) {
    double centre = (static_cast<double>(out) + 0.5) * scale;
    auto low = static_cast<std::ptrdiff_t>(std::floor(centre - spread));
    auto high = static_cast<std::ptrdiff_t>(std::ceil(centre + spread));
    low = std::max<std::ptrdiff_t>(low, 0);
    high = std::min<std::ptrdiff_t>(high, static_cast<std::ptrdiff_t>(source_size) - 1);
    Taps& taps = all[out];
    taps.first = static_cast<std::size_t>(low);
    double total = 0;
    std::vector<double> raw;
    for (std::ptrdiff_t i = low; i <= high; ++i) {
      double distance = std::abs(static_cast<double>(i) + 0.5 - centre) / spread;
      double weight = std::max(0.0, 1.0 - distance);
      raw.push_back(weight);
      total += weight;
    }
    for (double weight : raw) taps.weights.push_back(static_cast<float>(weight / total));
  }
  return all;
}

// The wider vector units of newer processors take the row sums at two to four times the
// speed; each sum is still worked out in the same order, so every version gives the same
// floats.
#if defined(__x86_64__)
#define FOR_EACH_VECTOR_WIDTH \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define FOR_EACH_VECTOR_WIDTH
#endif

// Four rows a step, so the sums are loaded and stored once for every four source rows.
FOR_EACH_VECTOR_WIDTH void add_weighted_rows(const std::uint8_t* const* rows, const Taps& taps,
                                             std::size_t length, float* sums) {
  std::size_t k = 0;
  for (; k + 4 <= taps.weights.size(); k += 4) {
    const std::uint8_t *a = rows[k], *b = rows[k + 1], *c = rows[k + 2], *d = rows[k + 3];
    const float wa = taps.weights[k], wb = taps.weights[k + 1], wc = taps.weights[k + 2],
                wd = taps.weights[k + 3];
    for (std::size_t i = 0; i < length; ++i) {
      sums[i] += wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]) +
                 wc * static_cast<float>(c[i]) + wd * static_cast<float>(d[i]);
    }
  }
  for (; k < taps.weights.size(); ++k) {
    const std::uint8_t* a = rows[k];
    const float weight = taps.weights[k];
    for (std::size_t i = 0; i < length; ++i) sums[i] += weight * static_cast<float>(a[i]);
  }
}

namespace {

std::uint8_t to_sample(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void resample_row(const float* sums, const std::vector<Taps>& column_taps, std::uint8_t* out) {
  for (std::size_t x = 0; x < column_taps.size(); ++x) {
    const Taps& taps = column_taps[x];
    float red = 0, green = 0, blue = 0;
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const float* pixel = sums + (taps.first + k) * 3;
      red += taps.weights[k] * pixel[0];
      green += taps.weights[k] * pixel[1];
      blue += taps.weights[k] * pixel[2];
    }
    out[x * 3] = to_sample(red);
    out[x * 3 + 1] = to_sample(green);
    out[x * 3 + 2] = to_sample(blue);
  }
}

TriangleResizer::TriangleResizer(std::size_t width, std::size_t height)
    : target_{width, height, std::vector<std::uint8_t>(width * height * 3)} {}

bool TriangleResizer::unchanged() const {
  return source_width_ == target_.width && source_height_ == target_.height;
}

void TriangleResizer::start(std::size_t source_width, std::size_t source_height) {
  source_width_ = source_width;
  source_height_ = source_height;
  if (unchanged()) return;
  // Rows first: each destination row is a weighted sum of whole source rows, which
  // vectorises; the narrower horizontal pass then runs on that one row of sums.
  row_taps_ = triangle_taps(source_height, target_.height);
  column_taps_ = triangle_taps(source_width, target_.width);
  // The spans only move down, so the widest of them is all that must be kept.
  for (const Taps& taps : row_taps_) window_rows_ = std::max(window_rows_, taps.weights.size());
  window_.resize(window_rows_ * source_width * 3);
  sums_.resize(source_width * 3);
  tap_rows_.resize(window_rows_);
}

std::uint8_t* TriangleResizer::next_row() {
  const std::size_t length = source_width_ * 3;
  if (unchanged()) return target_.samples.data() + rows_written_ * length;
  return window_.data() + (rows_written_ % window_rows_) * length;
}

void TriangleResizer::row_written() {
  ++rows_written_;
  if (!unchanged()) make_ready_rows();
}

// Makes every destination row whose span of source rows has arrived in full.
void TriangleResizer::make_ready_rows() {
  const std::size_t length = source_width_ * 3;
  for (; rows_made_ < target_.height; ++rows_made_) {
    const Taps& taps = row_taps_[rows_made_];
    if (taps.first + taps.weights.size() > rows_written_) return;
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      tap_rows_[k] = window_.data() + ((taps.first + k) % window_rows_) * length;
    }
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    add_weighted_rows(tap_rows_.data(), taps, length, sums_.data());
    resample_row(sums_.data(), column_taps_,
                 target_.samples.data() + rows_made_ * target_.width * 3);
  }
}

}  // namespace ml
