#include "ipc/request_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The text of {"t": ...} as the request parse reads it, or nullopt when it is refused.
std::optional<std::string> text_read_from(const std::string& json_string) {
  auto value = parse_request_json(R"({"t":")" + json_string + R"("})");
  if (!value) return std::nullopt;
  return (*value)["t"].get<std::string>();
}

TEST(RequestJson, ReadsLoneSurrogateEscapesAsReplacementCharacters) {
  struct Case {
    std::string escaped;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"(half \ud83d of an emoji)", "half \xEF\xBF\xBD of an emoji"},
      {R"(\uDE00 low alone)", "\xEF\xBF\xBD low alone"},
      {R"(at the end \ud800)", "at the end \xEF\xBF\xBD"},
      {R"(\ud800\ud800\udc00)", "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // the second high one pairs
      {R"(\ud83d\u0041)",
       "\xEF\xBF\xBD"
       "A"},
      {R"(\udc00\ud800)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\ud83d\ude00 a whole emoji)", "\xF0\x9F\x98\x80 a whole emoji"},
      {R"(\\ud800 is an escaped backslash)", R"(\ud800 is an escaped backslash)"},
      {R"(\\\ud800)", "\\\xEF\xBF\xBD"},
      {R"(\u00e9 and \n stay)", "\xC3\xA9 and \n stay"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_read_from(c.escaped), c.expected) << c.escaped;
}

TEST(RequestJson, RefusesTextThatIsNotJson) {
  using namespace std::string_literals;
  for (const std::string& text :
       {""s, "{"s, R"({"t": "\ud800)"s, R"({"t": "\uZZZZ"})"s, "{} trailing"s, R"({"t": "\x41"})"s,
        // The reader would stop at a NUL byte and take what stands before it.
        "{}\0{\"t\": 1}"s, "{\"t\": \"a\0b\"}"s, "{}\0"s}) {
    EXPECT_FALSE(parse_request_json(text)) << text;
  }
  EXPECT_EQ(parse_request_json("[1, null]"), nlohmann::json::parse("[1, null]"));
}

}  // namespace
