/*
 * Tests MarkerHits, which is built from a text and a bitmask of marker tables, by checking that
 * contains agrees with a plain std::string::find for each marker that MarkerHits::markers lists
 * for the mask. The texts are fixed edge cases, random texts glued from marker fragments, a 5 MiB
 * text with markers at both ends, and texts searched on four threads at once. Further tests check
 * that every rule table's markers are in the searched list, and that a subset of tables answers
 * like the full search for its own markers. A marker outside the searched tables, an unknown
 * marker or a mask above AllMarkerTables must throw std::logic_error.
 */
#include "scanner/marker_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "scanner/file_rule_tables.h"

namespace {

using scanner::AllMarkerTables;
using scanner::MarkerHits;

// Each text is checked against every marker of all tables, not just the markers it holds. The
// failure message cuts the text to 200 characters so long random texts stay readable.
void expect_same_as_substring_tests(const std::string& text) {
  MarkerHits hits(text, AllMarkerTables);
  for (std::string_view marker : MarkerHits::markers(AllMarkerTables))
    EXPECT_EQ(hits.contains(marker), text.find(marker) != std::string::npos)
        << "marker \"" << marker << "\" in \"" << text.substr(0, 200) << "\"";
}

TEST(MarkerHits, AgreesWithASubstringTestForEachMarker) {
  // These texts need not be markers themselves. They sit next to marker forms: the empty text,
  // "-enc" with and without a trailing space, a marker inside other words, "/javascript", which
  // starts like "/js" but lacks it, a doubled marker, "createobject" with and without "(", and a
  // scheme cut to "http:/".
  const std::string cases[] = {
      "",
      "-enc",
      "-enc ",
      "x-enc y",
      "/javascript",  // does not hold "/js"
      "/js",
      "regsvr32 /i:https://host/x.sct",
      "mimikatzmimikatz",
      "createobject",
      "createobject(",
      "delete shadows",
      "http:/",
      "https://",
  };
  for (const auto& text : cases) expect_same_as_substring_tests(text);
}

TEST(MarkerHits, AgreesOnRandomTextsBuiltFromMarkerPieces) {
  // Pieces of markers glued together make near-misses and overlaps likely.
  const auto& markers = MarkerHits::markers(AllMarkerTables);
  // A fixed seed makes the 300 texts the same on every run, so a failure reproduces.
  std::mt19937 generator(2024);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Between 0 and 39 pieces are added, so the empty text is among the rounds.
    int pieces = static_cast<int>(generator() % 40);
    for (int i = 0; i < pieces; ++i) {
      std::string_view marker = markers[generator() % markers.size()];
      // start lies in [0, size-1] and length in [1, size-start], so each piece is a non-empty
      // slice inside the marker. For a five-letter marker with start 3, the piece is one or two
      // letters. Both lines divide by marker.size(), so every marker must be non-empty.
      std::size_t start = generator() % marker.size();
      std::size_t length = 1 + generator() % (marker.size() - start);
      text += marker.substr(start, length);
      // About one piece in four is followed by a space, which can complete or split markers that
      // hold a blank.
      if (generator() % 4 == 0) text += ' ';
    }
    expect_same_as_substring_tests(text);
  }
}

TEST(MarkerHits, FindsMarkersAtTheEndsOfALargeText) {
  // The markers sit at offset 0 and in the last five bytes of 5 MiB of spaces, so they test the
  // first and last positions of a long text.
  std::string text(5 * 1048576, ' ');
  text.replace(0, 8, "mimikatz");
  text.replace(text.size() - 5, 5, "lsass");
  MarkerHits hits(text, AllMarkerTables);
  EXPECT_TRUE(hits.contains("mimikatz"));
  EXPECT_TRUE(hits.contains("lsass"));
  EXPECT_FALSE(hits.contains("shellcode"));
}

TEST(MarkerHits, SearchesOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> correct(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &correct] {
      for (int i = 0; i < 50; ++i) {
        // Each thread builds its own MarkerHits. The only shared object besides the tables is
        // correct, and each thread writes just its own element of it.
        MarkerHits hits(t % 2 == 0 ? "powershell -enc x" : "plain words", AllMarkerTables);
        correct[static_cast<std::size_t>(t)] += hits.contains("-enc ") == (t % 2 == 0);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each thread scores 50 only if every one of its iterations answered correctly.
  EXPECT_EQ(correct, std::vector<int>(4, 50));
}

TEST(MarkerHits, SearchesEveryMarkerOfTheTables) {
  const auto& markers = MarkerHits::markers(AllMarkerTables);
  auto searched = [&](std::string_view marker) {
    return std::ranges::find(markers, marker) != markers.end();
  };
  // Each marker of the four rule tables must be in the list that a search over all tables uses.
  for (const auto& rule : scanner::MalwareMarkerTable) EXPECT_TRUE(searched(rule.marker));
  for (const auto& rule : scanner::ScriptMarkerTable) EXPECT_TRUE(searched(rule.marker));
  for (const auto& rule : scanner::MacroMarkerTable) EXPECT_TRUE(searched(rule.marker));
  for (const auto& rule : scanner::PdfMarkerTable) EXPECT_TRUE(searched(rule.marker));
  for (auto marker :
       {"delete shadows", "mimikatz", "powershell", "cmd.exe", "mshta", "http://", "https://"})
    EXPECT_TRUE(searched(marker)) << marker;
}

// A search of some tables answers for their markers as the search of all of them does, and
// refuses to answer for the others.
TEST(MarkerHits, SearchesJustTheTablesAskedFor) {
  const std::string text = "powershell -enc x; eval(atob(y)); /js /launch; http://mimikatz";
  const MarkerHits all(text, AllMarkerTables);
  // Every integer mask from 0 through AllMarkerTables is tried. Each mask's own marker list
  // decides which markers must answer and which must throw.
  for (scanner::MarkerTables tables = 0; tables <= AllMarkerTables; ++tables) {
    const MarkerHits some(text, tables);
    const auto& searched = MarkerHits::markers(tables);
    for (std::string_view marker : MarkerHits::markers(AllMarkerTables)) {
      if (std::ranges::find(searched, marker) != searched.end()) {
        EXPECT_EQ(some.contains(marker), all.contains(marker)) << marker << " in " << tables;
      } else {
        EXPECT_THROW(some.contains(marker), std::logic_error) << marker << " in " << tables;
      }
    }
  }
  // WordingMarkers yields exactly these two markers, in this order.
  EXPECT_EQ(MarkerHits::markers(scanner::WordingMarkers),
            (std::vector<std::string_view>{"delete shadows", "mimikatz"}));
  // Mask 0 searches nothing, so every contains call on it must throw.
  EXPECT_TRUE(MarkerHits::markers(0).empty());
}

TEST(MarkerHits, RefusesToAnswerForAnUnknownMarker) {
  EXPECT_THROW(MarkerHits("text", AllMarkerTables).contains("not a marker"), std::logic_error);
  // One above AllMarkerTables is the smallest mask that is rejected, and it is rejected at
  // construction.
  EXPECT_THROW(MarkerHits("text", AllMarkerTables + 1), std::logic_error);
}

}  // namespace
