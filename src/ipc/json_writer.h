// The one JSON writer of the program: every reply, event and data file goes through it, so
// that escaping, numbers and layout are the same everywhere.
//
// Texts: '"' and '\' escaped, \b \t \n \f \r for those controls, \u00XX for the other
// controls below U+0020, everything else (U+007F, '/', non-ASCII) written unchanged.
// 32-bit floats: shortest form that reads back as the same float, always with a fractional
// part (60.0); a float that is not finite is written null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class JsonWriter {
 public:
  enum class Style { Compact, Pretty };  // Pretty: two-space indentation, as the data files

  explicit JsonWriter(Style style = Style::Compact) : style_(style) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& float32(float value);
  JsonWriter& null();

  JsonWriter& optional_string(const std::optional<std::string>& text);
  JsonWriter& optional_float32(const std::optional<float>& value);
  JsonWriter& string_array(const std::vector<std::string>& texts);

  // A generic JSON value; objects are written in the order the value keeps its keys, which
  // for nlohmann::json is ascending byte order, and numbers keep the precision they were
  // read with.
  JsonWriter& value(const nlohmann::json& json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  JsonWriter& float64(double value);  // a number of a generic value, at its full precision

  struct Level {
    bool is_object;
    int count = 0;
  };
  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends a JSON string literal for the text to out.
void append_json_string(std::string& out, std::string_view text);

// Appends a 32-bit float in the writer's number form (no null handling).
void append_json_float32(std::string& out, float value);

// Any record with a write_json(JsonWriter&, const Record&) written compactly.
template <class Record>
std::string to_compact_json(const Record& record) {
  JsonWriter writer;
  write_json(writer, record);
  return writer.take();
}
