// The classifier's input: a photo decoded, brought to 224 x 224 and laid out as three
// planes (red, green, blue) of values b / 127.5 - 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/result.h"

namespace ml {

inline constexpr std::size_t TensorSide = 224;
inline constexpr std::size_t TensorPlane = TensorSide * TensorSide;
inline constexpr std::size_t TensorValues = 3 * TensorPlane;

// Decodes the file with the decoder its extension names (png, jpg or jpeg, webp, any case).
// Fails with "Could not decode image: {reason}".
Result<std::vector<float>> load_image_tensor(std::string_view path);
// The same for a file already open, named `path`: the photo that was checked is the one
// decoded, whatever its path names by then.
Result<std::vector<float>> load_image_tensor(platform::ReadOnlyFile file, std::string_view path);

}  // namespace ml
