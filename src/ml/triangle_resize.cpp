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

// Adds the weighted source rows to one destination row of floats. Four rows a step, so
// the destination is loaded and stored once for every four source rows.
void add_weighted_rows(const RgbImage& source, const Taps& taps, float* out) {
  const std::size_t length = source.width * 3;
  auto row = [&](std::size_t k) { return source.samples.data() + (taps.first + k) * length; };
  std::size_t k = 0;
  for (; k + 4 <= taps.weights.size(); k += 4) {
    const std::uint8_t *a = row(k), *b = row(k + 1), *c = row(k + 2), *d = row(k + 3);
    const float wa = taps.weights[k], wb = taps.weights[k + 1], wc = taps.weights[k + 2],
                wd = taps.weights[k + 3];
    for (std::size_t i = 0; i < length; ++i) {
      out[i] += wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]) +
                wc * static_cast<float>(c[i]) + wd * static_cast<float>(d[i]);
    }
  }
  for (; k < taps.weights.size(); ++k) {
    const std::uint8_t* a = row(k);
    const float weight = taps.weights[k];
    for (std::size_t i = 0; i < length; ++i) out[i] += weight * static_cast<float>(a[i]);
  }
}

}  // namespace

RgbImage resize_triangle(const RgbImage& source, std::size_t width, std::size_t height) {
  // Rows first: each destination row is a weighted sum of whole source rows, which
  // vectorises; the narrower horizontal pass then runs on that one row.
  const std::vector<Taps> row_taps = triangle_taps(source.height, height);
  const std::vector<Taps> column_taps = triangle_taps(source.width, width);
  std::vector<float> rows(source.width * 3);
  RgbImage target{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t y = 0; y < height; ++y) {
    std::fill(rows.begin(), rows.end(), 0.0f);
    add_weighted_rows(source, row_taps[y], rows.data());
    std::uint8_t* out = target.samples.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      const Taps& taps = column_taps[x];
      float red = 0, green = 0, blue = 0;
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const float* pixel = rows.data() + (taps.first + k) * 3;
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
