/*
 * Checks the path helpers: lowered_extension, the split of a path into folder and name, and
 * path_text with path_from_text. path_text turns any byte string into text that keeps valid UTF-8,
 * writes each backslash as two backslashes and each byte outside a valid sequence as a \xHH
 * escape, and path_from_text reads that text back to the same bytes. Fixed cases pin down the
 * format, and random byte strings check that the two functions undo each other. Each test records
 * every text in a map, which shows that no two paths share a text.
 */
#include "platform/path_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

// The extension is empty when the name's only dot starts it, when the name ends in a dot, when the
// dot lies in a folder name, and when the text after the dot is not valid UTF-8. A bad byte before
// the dot does not matter. Letters beyond ASCII are lowered too, so "ÄÖ" gives "äö".
TEST(PathNames, LowersTheTextAfterTheFileNamesLastDot) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/a/photo.JPEG", "jpeg"},
      {"/a/archive.tar.gz", "gz"},
      {"/a.b/readme", ""},
      {"/a/.png", ""},
      {"/a/..", ""},
      {"/a/name.", ""},
      {"/a/\xff.pdf", "pdf"},
      {"/a/x.\xff", ""},
      {"relative.Exe", "exe"},
      {"/a/file.ÄÖ", "äö"},
  };
  // Streaming the path names the failing case, since the loop has no other label.
  for (const auto& c : cases) EXPECT_EQ(platform::lowered_extension(c.path), c.expected) << c.path;
}

TEST(PathNames, SplitsAPathAtItsLastSlash) {
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  // A bare name or "./name" gets "." as its folder, a name under the root gets "/", and a trailing
  // slash gives an empty name and a folder without that slash.
  const Case cases[] = {
      {"/home/u/.local/share/Quorvane/history.json", "/home/u/.local/share/Quorvane",
       "history.json"},
      {"./prefs.json", ".", "prefs.json"},
      {"prefs.json", ".", "prefs.json"},
      {"/prefs.json", "/", "prefs.json"},
      {"relative/folder/", "relative/folder", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parent_folder(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::file_name(c.path), c.name) << c.path;
  }
}

TEST(PathText, KeepsValidUtf8AndEscapesBackslashesAndBytesOutsideASequence) {
  struct Case {
    const char* what;
    std::string path;
    std::string text;
  };
  // The escape digits are upper case, and a literal backslash is doubled, so "/d/\xff" typed as
  // text becomes "/d/\\xff" and stays apart from the real byte FF, which becomes "\xFF". Overlong
  // and surrogate encodings are not valid UTF-8, so each of their bytes is escaped one at a time,
  // just like truncated sequences.
  const Case cases[] = {
      {"a plain name", "/home/ann/report.pdf", "/home/ann/report.pdf"},
      {"letters beyond ASCII", "/home/ann/été/日本.txt", "/home/ann/été/日本.txt"},
      {"the empty path", "", ""},
      {"a byte FF", "/d/x\xff.exe", "/d/x\\xFF.exe"},
      {"a byte FE", "/d/x\xfe.exe", "/d/x\\xFE.exe"},
      {"a valid U+FFFD", "/d/x\uFFFD.exe", "/d/x\uFFFD.exe"},
      {"a lone continuation byte", "a\x80z", "a\\x80z"},
      {"a sequence cut short by ASCII", "a\xe2\x82z", "a\\xE2\\x82z"},
      {"a sequence cut short by the end", "a\xf0\x9f\x98", "a\\xF0\\x9F\\x98"},
      {"an overlong encoding", "a\xc0\xaf\xe0\x80\xaf", "a\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"a surrogate encoded in UTF-8", "a\xed\xa0\x80", "a\\xED\\xA0\\x80"},
      {"a backslash", "/tmp/a\\b", "/tmp/a\\\\b"},
      {"a name that reads like an escape", "/d/\\xff", "/d/\\\\xff"},
      {"a name that reads like an escape in upper case", "/d/\\xFF", "/d/\\\\xFF"},
  };
  // emplace fails when an earlier case already gave the same text, which would mean two paths map
  // to one text.
  std::map<std::string, std::string> paths_by_text;
  for (const auto& [what, path, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(platform::path_text(path), text);
    EXPECT_EQ(platform::path_from_text(text), path);
    EXPECT_TRUE(paths_by_text.emplace(text, path).second) << "shared by two paths: " << text;
  }
}

// path_from_text accepts more than path_text writes: a backslash that starts no valid escape is
// kept as typed. \x7F is refused because ASCII bytes are never escaped, lower-case digits are
// refused, G is not a hex digit, one digit is too few, and a backslash at the end has nothing
// after it. In the last case the doubled backslash gives one backslash, and the \xFF that follows
// gives byte FF.
TEST(PathText, LeavesABackslashThatStartsNoEscapeAsTyped) {
  struct Case {
    std::string text;
    std::string path;
  };
  const Case cases[] = {
      {"/tmp/a\\b", "/tmp/a\\b"}, {"C:\\Users\\ann\\con.txt", "C:\\Users\\ann\\con.txt"},
      {"/d/\\x7F", "/d/\\x7F"},  // ASCII is never escaped
      {"/d/\\xff", "/d/\\xff"},  // the escapes' digits are upper case
      {"/d/\\xG0", "/d/\\xG0"},   {"/d/\\x8", "/d/\\x8"},
      {"/d/end\\", "/d/end\\"},   {"/d/\\\\\\xFF", "/d/\\\xff"},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(platform::path_from_text(text), path) << text;
}

// Random byte strings, made likely to hold escapes, backslashes and sequences both whole and
// broken: each byte is one of an escape's characters or of a sequence's bytes, a whole sequence,
// or any byte at all.
TEST(PathText, GivesEveryByteStringItsOwnTextThatReadsBackToIt) {
  // Bytes that can form escapes, parts of sequences, and stray bytes, so that random strings often
  // come near the edge cases.
  const std::string bytes = "\\xF8/a\xc3\xa9\xed\xa0\x80\xbf\xff";
  const std::string sequences[] = {"\xe2\x82\xac", "\xef\xbf\xbd", "\xf0\x9f\x98\x80"};
  // A fixed seed makes any failure repeat on the next run.
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<std::size_t> at(0, 1000);
  std::map<std::string, std::string> paths_by_text;
  for (int i = 0; i < 5000; ++i) {
    std::string path;
    for (int n = length(random); n > 0; --n) {
      switch (kind(random)) {
        case 0:
          // at's range of 0 to 1000 is reduced modulo the table size to pick one entry.
          path += bytes[at(random) % bytes.size()];
          break;
        case 1:
          path += sequences[at(random) % std::size(sequences)];
          break;
        default:
          // 1 + (0..1000 % 255) gives 1 to 255, so a NUL byte is never produced.
          path += static_cast<char>(1 + at(random) % 255);
      }
    }
    const std::string text = platform::path_text(path);
    ASSERT_EQ(platform::path_from_text(text), path) << text;
    auto [kept, added] = paths_by_text.emplace(text, path);
    // When emplace adds nothing, the text was seen before, and the earlier path must be this very
    // path.
    ASSERT_TRUE(added || kept->second == path) << "shared by two paths: " << text;
  }
}

}  // namespace
