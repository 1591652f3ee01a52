// Reading a history.json of 300,000 small entries (about 3.6 MB, far past anything the program
// writes) must cost at most twice a plain parse of the same text by the JSON library: the
// checks around the parse (file kind and size, the nesting bound, stray bytes) stay linear.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "history/history_store.h"
#include "sample_files.h"
#include "support/scratch_home.h"

namespace {

constexpr int Entries = 300'000;
const char* const HistoryFile = "data/Quorvane/history.json";

// The one entry the program signs, followed by small entries that fail the chain check, so
// that the reply tells a history that was read (the entry and the warning) from one that was
// refused (the warning alone).
std::string history_text(const ScratchHome& home) {
  if (!history::append_history_entry("file", "/tmp/a", 1, true)) {
    throw std::runtime_error("cannot write the history");
  }
  std::string text = nlohmann::json::parse(home.read(HistoryFile)).dump();
  text.pop_back();  // the closing bracket
  for (int i = 1; i < Entries; ++i) text += ",{\"n\":" + std::to_string(i) + "}";
  text += ']';
  return text;
}

bench::Registration history_read_figure("history_read_300k_vs_parse", 2, []() -> Result<double> {
  ScratchHome home;
  const std::string text = history_text(home);
  if (auto written = bench::write_sample_file(home.path(HistoryFile), text); !written) {
    return Failure(written.error());
  }
  return bench::compare_seconds(
             [] {
               auto reply = history::checked_history();
               if (reply.size() != 2) throw std::runtime_error("the history was not read");
               bench::keep(reply);
             },
             [&text] {
               auto parsed = nlohmann::json::parse(text);
               if (parsed.size() != Entries) throw std::runtime_error("the parse lost entries");
               bench::keep(parsed);
             })
      .ratio;
});

}  // namespace
