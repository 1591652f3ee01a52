// Resampling with a triangle (tent) filter, each axis on its own. When shrinking, the tent
// widens with the scale factor so that every source pixel contributes.
#pragma once

#include <cstddef>

#include "ml/rgb_image.h"

namespace ml {

RgbImage resize_triangle(const RgbImage& source, std::size_t width, std::size_t height);

}  // namespace ml
