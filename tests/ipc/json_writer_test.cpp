#include "ipc/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

std::string compact_string(std::string_view text) {
  JsonWriter writer;
  writer.string(text);
  return writer.take();
}

std::string compact_float(float value) {
  JsonWriter writer;
  writer.float32(value);
  return writer.take();
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControls) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"é — 😀", "\"é — 😀\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_string(c.input), c.expected) << c.expected;
}

TEST(JsonWriter, WritesFloatsInShortestFormWithFractionalPart) {
  struct Case {
    float input;
    std::string expected;
  };
  const Case cases[] = {
      {60.0f, "60.0"},
      {0.1f, "0.1"},
      {1e-7f, "1e-7"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.85f, "0.85"},
      {1.5f, "1.5"},
      {0.000001f, "0.000001"},
      {123456.0f, "123456.0"},
      {1e21f, "1e21"},
      {1.5e30f, "1.5e30"},
      {-2.25f, "-2.25"},
      {0.33333334f, "0.33333334"},
      {16777216.0f, "16777216.0"},
      {1e20f, "100000000000000000000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_float(c.input), c.expected) << c.expected;
}

TEST(JsonWriter, WritesNonFiniteFloatsAsNull) {
  EXPECT_EQ(compact_float(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(compact_float(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(compact_float(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, FloatsReadBackAsTheSameFloat) {
  for (float value : {0.1f, 0.2f, 0.7f, 3.14159f, 1e-10f, 9.999999e-5f, 0.95f, 1.0f / 3.0f}) {
    std::string text = compact_float(value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
  }
}

TEST(JsonWriter, CompactFormHasNoWhiteSpace) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("safe").boolean(true);
  writer.key("score").integer(-5);
  writer.key("big").unsigned_integer(4294967295u);
  writer.key("none").null();
  writer.key("list").string_array({"a", "b"});
  writer.key("empty").string_array({});
  writer.key("nested").begin_object().end_object();
  writer.end_object();
  EXPECT_EQ(
      writer.text(),
      R"({"safe":true,"score":-5,"big":4294967295,"none":null,"list":["a","b"],"empty":[],"nested":{}})");
}

TEST(JsonWriter, PrettyFormIndentsByTwoSpaces) {
  JsonWriter writer(JsonWriter::Style::Pretty);
  writer.begin_array();
  writer.begin_object();
  writer.key("a").integer(1);
  writer.key("b").string_array({"x"});
  writer.key("c").string_array({});
  writer.end_object();
  writer.begin_object().end_object();
  writer.end_array();
  EXPECT_EQ(writer.text(),
            "[\n"
            "  {\n"
            "    \"a\": 1,\n"
            "    \"b\": [\n"
            "      \"x\"\n"
            "    ],\n"
            "    \"c\": []\n"
            "  },\n"
            "  {}\n"
            "]");
}

TEST(JsonWriter, PrettyEmptyArrayIsTwoBrackets) {
  JsonWriter writer(JsonWriter::Style::Pretty);
  writer.begin_array().end_array();
  EXPECT_EQ(writer.text(), "[]");
}

TEST(JsonWriter, GenericValuesKeepKeysInAscendingOrder) {
  auto value = nlohmann::json::parse(R"({"type":"file","safe":true,"risk_score":3,"sig":""})");
  JsonWriter writer;
  writer.value(value);
  EXPECT_EQ(writer.text(), R"({"risk_score":3,"safe":true,"sig":"","type":"file"})");
}

TEST(JsonWriter, GenericValuesKeepTheFullPrecisionOfTheirNumbers) {
  auto value = nlohmann::json::parse("[0.1, 123456789.123, 1e300, 60.0, -2.5e-7, 3, -4]");
  JsonWriter writer;
  writer.value(value);
  EXPECT_EQ(writer.text(), "[0.1,123456789.123,1e300,60.0,-2.5e-7,3,-4]");
  EXPECT_EQ(nlohmann::json::parse(writer.text()), value);
}

}  // namespace
