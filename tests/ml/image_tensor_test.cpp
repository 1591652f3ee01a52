/*
 * Tests load_image_tensor, which picks a PNG, JPEG or WebP decoder by extension, streams the
 * decoded rows through a triangle-filter resize to 224 x 224, and lays the samples out as three
 * planes of sample / 127.5 - 1. Helpers build pictures in memory, encode them, and rebuild the
 * expected tensor a second way. WholePicture collects a decoder's rows, whole_picture_resize
 * applies the same taps with every row at hand, and tensor_of converts the result to planes. The
 * tests cover decoder choice and error text, normalisation and layout, the resize arithmetic,
 * decoding the file already opened, and the limits on picture size, JPEG scans and WebP canvases.
 */
#include "ml/image_tensor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "ml/triangle_resize.h"
#include "support/forked_children.h"
#include "support/picture_files.h"
#include "support/scratch_home.h"

namespace {

using Colour = std::array<std::uint8_t, 3>;

// Maps a sample into [-1, 1]: 0 gives -1, 255 gives 1 and 127 gives about -0.0039. Dividing first
// and then subtracting is the order the tests below require bit for bit.
float value_of(std::uint8_t sample) { return static_cast<float>(sample) / 127.5f + -1.0f; }

ml::RgbImage solid(std::size_t width, std::size_t height, Colour colour) {
  return make_picture(width, height, [&](std::size_t, std::size_t) { return colour; });
}

// The red, green and blue values of one pixel of the tensor.
Colour tensor_pixel(const std::vector<float>& values, std::size_t x, std::size_t y) {
  // Inverts value_of with rounding, so any value within half a level of a sample reads back as
  // that sample.
  Colour rgb{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    float v = values[channel * ml::TensorPlane + y * ml::TensorSide + x];
    rgb[channel] = static_cast<std::uint8_t>(std::lround((v + 1.0f) * 127.5f));
  }
  return rgb;
}

// A picture with gradients and scattered noise, so that every source row and column weighs in.
ml::RgbImage textured(std::size_t width, std::size_t height) {
  return make_picture(width, height, [&](std::size_t x, std::size_t y) {
    const std::size_t noise = (x * 2654435761u + y * 40503u) >> 7;
    // max(width - 1, 1) keeps the gradient defined for one-pixel-wide pictures, where width - 1 is
    // zero; the uint8 casts wrap larger values.
    return Colour{static_cast<std::uint8_t>(x * 255 / std::max<std::size_t>(width - 1, 1)),
                  static_cast<std::uint8_t>(y * 3 + noise % 17),
                  static_cast<std::uint8_t>(noise % 5 == 0 ? noise : x + y)};
  });
}

// Keeps every decoded row, as the reference for the resize that takes them one by one.
class WholePicture final : public ml::RowSink {
 public:
  // Allocates the whole picture at the size the decoder announces; rows are then filled in order.
  void start(std::size_t width, std::size_t height) override {
    picture = {width, height, std::vector<std::uint8_t>(width * height * 3)};
  }
  std::uint8_t* next_row() override {
    // Hands out the row after the last one finished, so asking again before row_written returns
    // the same row.
    return picture.samples.data() + rows_written * picture.width * 3;
  }
  void row_written() override { ++rows_written; }

  ml::RgbImage picture;
  std::size_t rows_written = 0;
};

// Feeds the resizer in the order it expects: start with the source size, then for each row take a
// buffer from next_row, fill it, and call row_written.
ml::RgbImage streamed_resize(const ml::RgbImage& source, std::size_t width, std::size_t height) {
  ml::TriangleResizer resizer(width, height);
  resizer.start(source.width, source.height);
  for (std::size_t y = 0; y < source.height; ++y) {
    std::memcpy(resizer.next_row(), source.samples.data() + y * source.width * 3, source.width * 3);
    resizer.row_written();
  }
  return resizer.picture();
}

// The same filter with every source row at hand: each destination row from its span of
// source rows, then across.
ml::RgbImage whole_picture_resize(const ml::RgbImage& source, std::size_t width,
                                  std::size_t height) {
  // A picture already at the target size is returned untouched, as the streamed resizer must also
  // do in the 224 x 224 case.
  if (source.width == width && source.height == height) return source;
  // Each tap set gives, for one destination index, the first source index and the weights of the
  // consecutive sources it draws on.
  const auto row_taps = ml::triangle_taps(source.height, height);
  const auto column_taps = ml::triangle_taps(source.width, width);
  const std::size_t length = source.width * 3;
  ml::RgbImage target{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t y = 0; y < height; ++y) {
    std::vector<const std::uint8_t*> rows;
    // Collects pointers to the consecutive source rows this destination row draws on.
    for (std::size_t k = 0; k < row_taps[y].weights.size(); ++k) {
      rows.push_back(source.samples.data() + (row_taps[y].first + k) * length);
    }
    std::vector<float> sums(length);
    // The vertical pass sums every source column into floats, then the horizontal pass writes the
    // destination row.
    ml::add_weighted_rows(rows.data(), row_taps[y], length, sums.data());
    ml::resample_row(sums.data(), column_taps, target.samples.data() + y * width * 3);
  }
  return target;
}

// Expects a 224 x 224 picture: channel c of interleaved pixel p goes to c * TensorPlane + p.
std::vector<float> tensor_of(const ml::RgbImage& picture) {
  std::vector<float> values(ml::TensorValues);
  for (std::size_t pixel = 0; pixel < ml::TensorPlane; ++pixel) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      values[channel * ml::TensorPlane + pixel] = value_of(picture.samples[pixel * 3 + channel]);
    }
  }
  return values;
}

// A small JPEG whose frame header claims another size (JPEG headers carry no checksum).
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string bytes = encode_jpeg(solid(8, 8, {9, 9, 9}));
  // Finds the first baseline frame marker; in the JPEG format a two-byte length and a one-byte
  // precision follow it, then height and width as big-endian 16-bit values, at offsets 5 and 7.
  std::size_t frame = bytes.find("\xFF\xC0");
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

TEST(ImageTensor, ChoosesTheDecoderByExtensionInAnyCase) {
  ScratchHome home;
  // At 224 x 224 nothing is resized, so the centre pixel compares directly with the source colour.
  const auto picture = solid(224, 224, {10, 20, 30});
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The extension picks the decoder in any letter case.
  const Case cases[] = {
      {"PHOTO.PNG", encode_png(picture)},
      {"photo.png", encode_png(picture)},
      {"photo.Jpeg", encode_jpeg(picture, 100)},
      {"photo.jpg", encode_jpeg(picture, 100)},
      {"photo.WebP", encode_lossless_webp(picture)},
  };
  for (const Case& c : cases) {
    home.write(c.name, c.bytes);
    auto values = ml::load_image_tensor(home.path(c.name));
    ASSERT_TRUE(values.has_value()) << c.name << ": " << values.error();
    ASSERT_EQ(values->size(), ml::TensorValues);
    Colour centre = tensor_pixel(*values, 112, 112);
    // JPEG is lossy, even at the highest quality.
    for (std::size_t channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(centre[channel], picture.samples[channel], 2) << c.name;
    }
  }
}

TEST(ImageTensor, FailsWithTheDecodersReason) {
  ScratchHome home;
  const auto png = encode_png(solid(8, 8, {1, 2, 3}));
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason_part;
  };
  // Content that doesn't match its extension fails in that extension's decoder. Only the last
  // extension counts, an empty reason part matches any text, .gif has no decoder, and a frame
  // claiming 60000 x 60000 is refused by its size alone.
  const Case cases[] = {
      {"photo.jpg", png, "Not a JPEG file"},
      {"photo.png", "not a picture at all", "PNG"},
      {"photo.webp", png, "WebP"},
      {"photo.png.truncated.png", png.substr(0, png.size() / 2), ""},
      {"photo.gif", png, "no decoder"},
      {"huge.jpg", jpeg_claiming(60000, 60000),
       "a picture of 60000 x 60000 pixels is not supported"},
  };
  for (const Case& c : cases) {
    home.write(c.name, c.bytes);
    auto values = ml::load_image_tensor(home.path(c.name));
    ASSERT_FALSE(values.has_value()) << c.name;
    EXPECT_TRUE(values.error().starts_with("Could not decode image: ")) << values.error();
    EXPECT_NE(values.error().find(c.reason_part), std::string::npos) << values.error();
  }
  auto missing = ml::load_image_tensor(home.path("absent.png"));
  ASSERT_FALSE(missing.has_value());
  // A missing file still gets the decode prefix, followed by the system text.
  EXPECT_EQ(missing.error(), "Could not decode image: No such file or directory (os error 2)");
}

TEST(ImageTensor, PureRedFillsTheRedPlaneWithOneAndTheOthersWithMinusOne) {
  ScratchHome home;
  home.write("red.png", encode_png(solid(224, 224, {255, 0, 0})));
  auto values = ml::load_image_tensor(home.path("red.png"));
  ASSERT_TRUE(values.has_value());
  for (std::size_t i = 0; i < ml::TensorValues; ++i) {
    // Red 255 maps to 1 throughout the first plane, and 0 maps to -1 throughout the green and blue
    // planes.
    ASSERT_EQ((*values)[i], i < ml::TensorPlane ? 1.0f : -1.0f) << i;
  }
}

// The photo decoded is the file opened when it was checked: neither another picture nor a FIFO
// put at its path afterwards is read, and the FIFO holds nothing up.
TEST(ImageTensor, DecodesTheOpenPhotoWhateverItsPathNamesLater) {
  ScratchHome home;
  home.write("photo.png", encode_png(solid(224, 224, {255, 0, 0})));
  home.write("other.png", encode_png(solid(224, 224, {0, 0, 255})));
  ASSERT_EQ(::mkfifo(home.path("fifo").c_str(), 0600), 0);
  for (const char* swapped_in : {"other.png", "fifo"}) {
    auto photo = platform::ReadOnlyFile::open(home.path("photo.png"));
    ASSERT_TRUE(photo.has_value()) << photo.error();
    // Swaps the photo's name atomically with the other entry, after the photo has been opened.
    ASSERT_EQ(::renameat2(AT_FDCWD, home.path(swapped_in).c_str(), AT_FDCWD,
                          home.path("photo.png").c_str(), RENAME_EXCHANGE),
              0);
    // The open file is passed in together with its path; a red centre shows that the decoded bytes
    // are the opened photo, not the blue picture or the FIFO now at that path.
    auto values = ml::load_image_tensor(std::move(*photo), home.path("photo.png"));
    ASSERT_TRUE(values.has_value()) << swapped_in << ": " << values.error();
    EXPECT_EQ(tensor_pixel(*values, 112, 112), (Colour{255, 0, 0})) << swapped_in;
    // Swaps the names back, so the next iteration opens the real photo again.
    ASSERT_EQ(::renameat2(AT_FDCWD, home.path(swapped_in).c_str(), AT_FDCWD,
                          home.path("photo.png").c_str(), RENAME_EXCHANGE),
              0);
  }
}

TEST(ImageTensor, GreyGivesThreeEqualPlanes) {
  ScratchHome home;
  home.write("grey.png", encode_grey_png(50, 70, 90));
  auto values = ml::load_image_tensor(home.path("grey.png"));
  ASSERT_TRUE(values.has_value());
  for (std::size_t i = 0; i < ml::TensorPlane; ++i) {
    // All three planes carry the same grey level, 90, unchanged by the resize.
    ASSERT_EQ((*values)[i], value_of(90));
    ASSERT_EQ((*values)[ml::TensorPlane + i], value_of(90));
    ASSERT_EQ((*values)[2 * ml::TensorPlane + i], value_of(90));
  }
}

TEST(ImageTensor, TakesSixteenBitSamplesWithoutAGammaChunkAsTheyAre) {
  // 0x8080 is 128 scaled to 16 bits; read as linear light it would brighten to about 186.
  ScratchHome home;
  // 0xFFFF is 255 * 257 just as 0x8080 is 128 * 257, so every pixel of the uniform picture must
  // read 128, 0, 255.
  home.write("deep.png", encode_untagged_png16(224, 224, {0x8080, 0x0000, 0xFFFF}));
  auto values = ml::load_image_tensor(home.path("deep.png"));
  ASSERT_TRUE(values.has_value()) << values.error();
  EXPECT_EQ(tensor_pixel(*values, 5, 7), (Colour{128, 0, 255}));
}

TEST(ImageTensor, ConvertsCmykJpegsToRgb) {
  struct Case {
    std::array<std::uint8_t, 4> inks;
    Colour rgb;
  };
  // Full magenta and yellow ink give red, cyan and magenta give blue, half black gives mid grey,
  // and no ink gives white; the tolerance of 2 levels absorbs JPEG loss.
  const Case cases[] = {
      {{0, 255, 255, 0}, {255, 0, 0}},
      {{255, 255, 0, 0}, {0, 0, 255}},
      {{0, 0, 0, 128}, {127, 127, 127}},
      {{0, 0, 0, 0}, {255, 255, 255}},
  };
  ScratchHome home;
  for (const Case& c : cases) {
    home.write("print.jpg", encode_cmyk_jpeg(224, 224, c.inks));
    auto values = ml::load_image_tensor(home.path("print.jpg"));
    ASSERT_TRUE(values.has_value()) << values.error();
    Colour centre = tensor_pixel(*values, 112, 112);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(centre[channel], c.rgb[channel], 2) << int(c.inks[3]);
    }
  }
}

TEST(ImageTensor, NormalisesEachSampleAsDivisionThenMinusOne) {
  struct Case {
    std::uint8_t sample;
    float expected;
  };
  // 127 and 128 sit either side of zero by one level: 127 / 127.5 - 1 is about -0.0039216.
  const Case cases[] = {{0, -1.0f}, {255, 1.0f}, {127, -0.00392156f}, {128, 0.00392162f}};
  ScratchHome home;
  for (const Case& c : cases) {
    home.write("level.png", encode_png(solid(224, 224, {c.sample, c.sample, c.sample})));
    auto values = ml::load_image_tensor(home.path("level.png"));
    ASSERT_TRUE(values.has_value());
    EXPECT_NEAR((*values)[0], c.expected, 1e-7f) << int(c.sample);
    // Exact equality with division followed by subtraction; multiplying by a precomputed
    // reciprocal can round differently in the last bit.
    EXPECT_EQ((*values)[0], static_cast<float>(c.sample) / 127.5f - 1.0f);
  }
}

TEST(ImageTensor, LaysOutPlanesRowByRowFromTheTopLeft) {
  ScratchHome home;
  // Every pixel of an exact 224 x 224 picture is taken unchanged.
  auto picture = make_picture(224, 224, [](std::size_t x, std::size_t y) {
    // x and y in the first two channels make each pixel's position readable from its value.
    return Colour{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                  static_cast<std::uint8_t>((x * 7 + y * 3) % 256)};
  });
  home.write("pattern.png", encode_png(picture));
  auto values = ml::load_image_tensor(home.path("pattern.png"));
  ASSERT_TRUE(values.has_value());
  for (std::size_t y = 0; y < 224; ++y) {
    for (std::size_t x = 0; x < 224; ++x) {
      const std::uint8_t* rgb = picture.samples.data() + (y * 224 + x) * 3;
      for (std::size_t channel = 0; channel < 3; ++channel) {
        // Channel c of pixel (x, y) sits at c * TensorPlane + y * 224 + x.
        ASSERT_EQ((*values)[channel * ml::TensorPlane + y * 224 + x], value_of(rgb[channel]))
            << x << "," << y << " channel " << channel;
      }
    }
  }
}

TEST(TriangleResize, HalvingWidthAveragesFourColumnsWithTentWeights) {
  // 448 -> 224 columns: scale 2, so the tent reaches two source pixels either side of the
  // centre 2x + 1; weights 1/8, 3/8, 3/8, 1/8 of columns 2x-1 .. 2x+2. Columns alternate
  // 0, 240: inside, 1/8 * 240 + 3/8 * 240 = 120. At x = 0 column -1 is missing and the
  // rest renormalised: 0.75 * 240 / 1.75 = 102.86 -> 103. At x = 223 column 448 is missing:
  // (0.25 + 0.75) * 240 / 1.75 = 137.14 -> 137.
  auto picture = make_picture(448, 224, [](std::size_t x, std::size_t) {
    std::uint8_t level = x % 2 == 0 ? 0 : 240;
    return Colour{level, 0, 0};
  });
  auto resized = streamed_resize(picture, 224, 224);
  ASSERT_EQ(resized.width, 224u);
  ASSERT_EQ(resized.height, 224u);
  struct Case {
    std::size_t x;
    std::uint8_t red;
  };
  for (const Case& c :
       {Case{0, 103}, Case{1, 120}, Case{100, 120}, Case{222, 120}, Case{223, 137}}) {
    for (std::size_t y : {0u, 100u, 223u}) {
      // Every source row is the same, so each checked row gives the same red, and green stays
      // zero.
      EXPECT_EQ(resized.samples[(y * 224 + c.x) * 3], c.red) << c.x << "," << y;
      EXPECT_EQ(resized.samples[(y * 224 + c.x) * 3 + 1], 0);
    }
  }
}

TEST(TriangleResize, EnlargingInterpolatesLinearlyBetweenPixelCentres) {
  // 100 -> 224: scale 100/224, the tent keeps half-width 1, which is linear interpolation.
  // Row y of the source holds 2y. Destination row r is centred on (r + 0.5) * 100 / 224 in
  // source space, between source centres i + 0.5: row 112 -> 50.223, value 2 * 49.723 =
  // 99.45 -> 99; row 0 -> 0.223, only row 0 in reach -> 0; row 223 -> 99.78, only row 99
  // in reach -> 198; row 50 -> 22.54, value 2 * 22.04 = 44.08 -> 44.
  auto picture = make_picture(100, 100, [](std::size_t, std::size_t y) {
    return Colour{0, static_cast<std::uint8_t>(2 * y), 0};
  });
  auto resized = streamed_resize(picture, 224, 224);
  struct Case {
    std::size_t y;
    std::uint8_t green;
  };
  for (const Case& c : {Case{0, 0}, Case{50, 44}, Case{112, 99}, Case{223, 198}}) {
    for (std::size_t x : {0u, 111u, 223u}) {
      EXPECT_EQ(resized.samples[(c.y * 224 + x) * 3 + 1], c.green) << x << "," << c.y;
    }
  }
}

// Repeats the resize numbers through the full load: 120 inside and 103 at the left edge, and a
// uniform blue of 200 stays 200 at both corners after enlarging.
TEST(ImageTensor, ResizesPicturesOfAnotherSize) {
  ScratchHome home;
  auto wide = make_picture(448, 224, [](std::size_t x, std::size_t) {
    return Colour{static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 240), 0, 0};
  });
  home.write("wide.png", encode_png(wide));
  home.write("small.png", encode_png(solid(100, 100, {0, 0, 200})));
  auto squeezed = ml::load_image_tensor(home.path("wide.png"));
  auto enlarged = ml::load_image_tensor(home.path("small.png"));
  ASSERT_TRUE(squeezed.has_value());
  ASSERT_TRUE(enlarged.has_value());
  EXPECT_EQ(tensor_pixel(*squeezed, 100, 50), (Colour{120, 0, 0}));
  EXPECT_EQ(tensor_pixel(*squeezed, 0, 50), (Colour{103, 0, 0}));
  EXPECT_EQ(tensor_pixel(*enlarged, 0, 0), (Colour{0, 0, 200}));
  EXPECT_EQ(tensor_pixel(*enlarged, 223, 223), (Colour{0, 0, 200}));
}

TEST(TriangleResize, TakingRowsOneByOneGivesTheWholePictureResize) {
  struct Case {
    std::size_t width, height;
  };
  // Sizes include single rows and columns, one pixel under and over 224 in each direction, extreme
  // aspect ratios, and 224 x 224, where no resize applies.
  const Case cases[] = {{1, 1},     {1, 300},    {300, 1},   {7, 5},     {223, 225},
                        {224, 225}, {225, 224},  {448, 224}, {640, 480}, {3000, 17},
                        {17, 3000}, {1000, 999}, {224, 224}};
  for (const Case& c : cases) {
    const auto source = textured(c.width, c.height);
    // Exact byte equality: the streamed resize must round every sample as the whole-picture resize
    // does.
    EXPECT_EQ(streamed_resize(source, 224, 224).samples,
              whole_picture_resize(source, 224, 224).samples)
        << c.width << " x " << c.height;
  }
}

TEST(ImageTensor, DecodingRowByRowGivesTheTensorOfTheWholeDecodedPicture) {
  using Decoder = Result<void> (*)(std::string_view, ml::RowSink&);
  // Each case pairs encoded bytes with the decoder that load_image_tensor should choose for the
  // name, so both paths decode the same file.
  struct Case {
    std::string name;
    std::string bytes;
    Decoder decode;
  };
  const auto photo = textured(1000, 750);
  const auto odd = textured(301, 199);
  // Covers 8-bit, interlaced 16-bit and grey PNGs, baseline, exact-size, progressive and ink JPEGs
  // with and without YCCK, and lossless WebP.
  const Case cases[] = {
      {"photo.png", encode_png(photo), ml::decode_png},
      {"deep-interlaced.png", encode_interlaced_png16(odd), ml::decode_png},
      {"grey.png", encode_grey_png(333, 111, 77), ml::decode_png},
      {"photo.jpg", encode_jpeg(photo, 90), ml::decode_jpeg},
      {"exact.jpg", encode_jpeg(textured(224, 224), 90), ml::decode_jpeg},
      {"progressive.jpg", encode_jpeg(photo, 85, {.progressive = true}), ml::decode_jpeg},
      {"print.jpg", encode_ink_jpeg(odd, {}), ml::decode_jpeg},
      {"print-ycck.jpg", encode_ink_jpeg(odd, {.progressive = true, .ycck = true}),
       ml::decode_jpeg},
      {"photo.webp", encode_lossless_webp(odd), ml::decode_webp},
  };
  ScratchHome home;
  for (const Case& c : cases) {
    home.write(c.name, c.bytes);
    auto values = ml::load_image_tensor(home.path(c.name));
    ASSERT_TRUE(values.has_value()) << c.name << ": " << values.error();
    WholePicture whole;
    ASSERT_TRUE(c.decode(c.bytes, whole).has_value()) << c.name;
    // The decoder must write exactly as many rows as the height it announced.
    ASSERT_EQ(whole.rows_written, whole.picture.height) << c.name;
    // The streamed tensor must match, value for value, the tensor built from the whole decoded
    // picture.
    EXPECT_EQ(*values, tensor_of(whole_picture_resize(whole.picture, 224, 224))) << c.name;
  }
}

TEST(ImageTensor, RefusesAJpegOfTooManyScans) {
  // Each scan passes over the whole picture: a few bytes of empty scans in a file that
  // claims a large picture would hold the decoder for minutes.
  struct Case {
    JpegForm form;
    bool refused;
  };
  // Exactly MaxJpegScans scans are accepted; one more is refused, and so is a far larger count.
  const Case cases[] = {
      {{.scans = 2000}, true},
      {{.scans = ml::MaxJpegScans + 1}, true},
      {{.scans = ml::MaxJpegScans}, false},
      {{.progressive = true}, false},  // the encoder's own progression, in ten scans
  };
  const auto picture = textured(64, 48);
  ScratchHome home;
  for (const Case& c : cases) {
    home.write("scans.jpg", encode_jpeg(picture, 90, c.form));
    auto values = ml::load_image_tensor(home.path("scans.jpg"));
    if (c.refused) {
      ASSERT_FALSE(values.has_value()) << c.form.scans;
      EXPECT_EQ(values.error(), "Could not decode image: a JPEG of more than " +
                                    std::to_string(ml::MaxJpegScans) + " scans is not supported");
    } else {
      EXPECT_TRUE(values.has_value()) << c.form.scans << ": " << values.error();
    }
  }
}

// An animated WebP of one 8 x 8 frame on a canvas of the claimed size.
std::string animated_webp(std::uint32_t canvas_width, std::uint32_t canvas_height) {
  // RIFF and WebP store sizes little-endian; this writes the given number of low bytes of value.
  auto little_endian = [](std::uint32_t value, std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
  };
  // A chunk is its tag, a four-byte size and the payload, padded with one zero byte to even length
  // as RIFF requires; the size counts only the payload.
  auto chunk = [&](std::string_view tag, const std::string& payload) {
    std::string bytes = std::string(tag) + little_endian(payload.size(), 4) + payload;
    return payload.size() % 2 == 0 ? bytes : bytes + '\0';
  };
  // The frame's own chunk follows the 12-byte RIFF header of a still picture.
  const std::string frame = encode_lossless_webp(solid(8, 8, {1, 2, 3})).substr(12);
  // The VP8X payload is a flags byte with the animation bit, three reserved bytes, then canvas
  // width and height, each minus one, in three bytes each, so 16385 is stored as 16384.
  const std::string canvas = "\x02" + std::string(3, '\0') + little_endian(canvas_width - 1, 3) +
                             little_endian(canvas_height - 1, 3);
  // The ANMF payload is frame offset 0, 0, frame size 8 x 8 stored as 7 and 7, duration 100, a
  // zero flags byte, then the frame's own chunk.
  const std::string placement = little_endian(0, 3) + little_endian(0, 3) + little_endian(7, 3) +
                                little_endian(7, 3) + little_endian(100, 3) + '\0' + frame;
  // ANIM carries a zero background colour and a zero loop count.
  const std::string body = "WEBP" + chunk("VP8X", canvas) + chunk("ANIM", std::string(6, '\0')) +
                           chunk("ANMF", placement);
  // The RIFF size counts everything after it, starting with "WEBP".
  return "RIFF" + little_endian(body.size(), 4) + body;
}

// Whether the decoder refuses an animation when the process may map no more than 256 MB
// beyond what it has mapped already.
bool refused_in_little_memory(const std::string& path) {
  // The first field of statm is the process's total mapped size in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t mapped_pages = 0;
  statm >> mapped_pages;
  // The current size in bytes plus 256 MiB, since 256 << 20 is 256 MiB.
  const rlim_t room = mapped_pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
  // Both the soft and the hard limit are set, so the process cannot raise them again.
  const rlimit limit{room, room};
  // A limit that cannot be set counts as not refused, which fails the test instead of decoding
  // without a limit.
  if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  auto values = ml::load_image_tensor(path);
  // Only the WebP decoder's own failure text counts as a refusal.
  return !values.has_value() && values.error() == "Could not decode image: WebP decoding failed";
}

TEST(ImageTensor, BoundsAnAnimatedWebPsCanvasBeforeSettingAnythingAside) {
  ScratchHome home;
  // A canvas one pixel wider than 16384 is refused by its size, and the message names the claimed
  // dimensions.
  home.write("over.webp", animated_webp(16385, 16384));
  auto over = ml::load_image_tensor(home.path("over.webp"));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(),
            "Could not decode image: a picture of 16385 x 16384 pixels is not supported");
  // An animation within the bound is refused as well, without first setting aside the
  // 805 MB its canvas would take.
  // The memory limit is set in a forked child, which leaves the scratch home to this process.
  home.write("largest.webp", animated_webp(16384, 16384));
  // The child exits 0 only if the 16384 x 16384 animation is refused with the WebP failure under
  // the lowered limit.
  EXPECT_EQ(wait_for_exit(fork_running(
                [&] { return refused_in_little_memory(home.path("largest.webp")) ? 0 : 1; })),
            0);
}

}  // namespace
