/*
 * Turns values into JSON text. Free functions escape strings and format numbers, and JsonWriter
 * builds objects and arrays by appending to one string. Every value method first calls
 * before_value, which uses a stack of open levels to add a comma and, in Pretty style, a newline
 * indented by the level count. begin_* push a level and end_* pop it, so calls must be balanced,
 * and a value inside an object must follow a key. value walks a nlohmann::json tree through the
 * same methods.
 */
#include "ipc/json_writer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

// Wraps the text in quotes and escapes it byte by byte; the switch covers the seven characters
// that have short escapes.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

namespace {

// The shortest round-trip digits of the number's own type come from to_chars; the layout
// around them follows the conventional "pretty" rules: plain decimals for exponents from -6
// up to 21 digits, and d.ddde±x beyond (1e-7, 1.5e30).
template <class Number>
void append_shortest_number(std::string& out, Number value) {
  // Scientific form gives the shortest digits that read back as the same Number type, e.g. 60.0f
  // as "6e+01" and 1.5 as "1.5e+00".
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto e = sci.find('e');
  std::string digits;
  // The mantissa without its point: "1.5e+00" gives digits "15" and exponent 0, so kk is 1 and the
  // second branch writes "1.5".
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  if (negative) out += '-';
  // Zero comes out as "0e+00", so it is written "0.0", or "-0.0" for negative zero.
  if (digits == "0") {
    out += "0.0";
    return;
  }
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // the value lies in [10^(kk-1), 10^kk)
  const int k = kk - length;    // the value is digits × 10^k
  // Whole values: "6e+01" gives kk 2 and k 1, so "6" plus one zero plus ".0" is "60.0".
  if (k >= 0 && kk <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -6 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

// A number that is not finite has no JSON form: it is written null.
template <class Number>
void append_number_or_null(std::string& out, Number value) {
  if (std::isfinite(value)) {
    append_shortest_number(out, value);
  } else {
    out += "null";
  }
}

}  // namespace

// Goes straight to the digit formatting, without the finiteness test that the writer's float32
// applies.
void append_json_float32(std::string& out, float value) { append_shortest_number(out, value); }

void JsonWriter::before_value() {
  // A value right after a key belongs to that member, and key has already placed the comma and the
  // indentation.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // Post-increment: the first item of a level gets no comma, and each later one does.
  if (level.count++ > 0) out_ += ',';
  if (style_ == Style::Pretty) {
    out_ += '\n';
    // Two spaces per open level, so a member of an object nested in an object gets four.
    out_.append(levels_.size() * 2, ' ');
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({true});
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({false});
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  // The level is popped before indenting, so the closing brace lines up with its parent; an empty
  // object stays "{}" even in Pretty style.
  bool had_members = levels_.back().count > 0;
  levels_.pop_back();
  if (style_ == Style::Pretty && had_members) {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  bool had_elements = levels_.back().count > 0;
  levels_.pop_back();
  if (style_ == Style::Pretty && had_elements) {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
  out_ += ']';
  return *this;
}

// The key takes the member's comma and indentation through before_value; after_key_ then makes the
// following value skip both.
JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::float32(float value) {
  before_value();
  append_number_or_null(out_, value);
  return *this;
}

JsonWriter& JsonWriter::float64(double value) {
  before_value();
  append_number_or_null(out_, value);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

JsonWriter& JsonWriter::optional_float32(const std::optional<float>& value) {
  return value ? float32(*value) : null();
}

JsonWriter& JsonWriter::string_array(const std::vector<std::string>& texts) {
  begin_array();
  for (const auto& text : texts) string(text);
  return end_array();
}

// Rebuilds the tree through the writer's own methods, so escaping and layout match everywhere
// else. Floats go through float64 at double precision, and any other kind, such as null, is
// written null.
JsonWriter& JsonWriter::value(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::object:
      begin_object();
      for (const auto& [name, member] : json.items()) {
        key(name);
        value(member);
      }
      return end_object();
    case nlohmann::json::value_t::array:
      begin_array();
      for (const auto& element : json) value(element);
      return end_array();
    case nlohmann::json::value_t::string:
      return string(json.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return boolean(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return integer(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return unsigned_integer(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return float64(json.get<double>());
    default:
      return null();
  }
}
