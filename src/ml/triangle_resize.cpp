#include "ml/triangle_resize.h"

#include <algorithm>
#include <cmath>

namespace ml {

namespace {

// The source pixels and normalised weights that make one destination pixel.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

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

std::uint8_t to_sample(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

RgbImage resize_triangle(const RgbImage& source, std::size_t width, std::size_t height) {
  // Rows first: each destination row is a weighted sum of whole source rows, which the
  // compiler vectorises; the narrower horizontal pass then runs on few rows.
  std::size_t source_row = source.width * 3;
  std::vector<Taps> row_taps = triangle_taps(source.height, height);
  std::vector<float> rows(height * source_row, 0.0f);
  for (std::size_t y = 0; y < height; ++y) {
    float* out = rows.data() + y * source_row;
    const Taps& taps = row_taps[y];
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const std::uint8_t* in = source.samples.data() + (taps.first + k) * source_row;
      float weight = taps.weights[k];
      for (std::size_t i = 0; i < source_row; ++i) out[i] += weight * static_cast<float>(in[i]);
    }
  }
  std::vector<Taps> column_taps = triangle_taps(source.width, width);
  RgbImage target{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t y = 0; y < height; ++y) {
    const float* in = rows.data() + y * source_row;
    std::uint8_t* out = target.samples.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      const Taps& taps = column_taps[x];
      float red = 0, green = 0, blue = 0;
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const float* pixel = in + (taps.first + k) * 3;
        red += taps.weights[k] * pixel[0];
        green += taps.weights[k] * pixel[1];
        blue += taps.weights[k] * pixel[2];
      }
      out[x * 3] = to_sample(red);
      out[x * 3 + 1] = to_sample(green);
      out[x * 3 + 2] = to_sample(blue);
    }
  }
  return target;
}

}  // namespace ml
