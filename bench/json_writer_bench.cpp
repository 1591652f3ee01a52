// Writing a reply must cost no more than the JSON library's own serialiser of the same data.
#include <nlohmann/json.hpp>

#include "bench.h"
#include "ipc/json_writer.h"

namespace {

// Both sides go through compare_seconds with its defaults: seven rounds and, with round_seconds 0,
// one run per side per round.
bench::Registration json_writer_figure("json_reply_vs_nlohmann_dump", 1.5, [] {
  // Both sides serialise the same 200 strings, each holding a non-ASCII dash.
  std::vector<std::string> findings(200, "Double file extension (e.g. file.pdf.exe) — a trick");
  nlohmann::json reference = {{"safe", false}, {"risk_score", 85}, {"findings", findings}};
  return bench::compare_seconds(
             [&] {
               // Each run builds 200 replies, so one run is more than a single short
               // serialisation.
               for (int i = 0; i < 200; ++i) {
                 JsonWriter writer;
                 writer.begin_object();
                 writer.key("safe").boolean(false);
                 writer.key("risk_score").integer(85);
                 writer.key("findings").string_array(findings);
                 writer.end_object();
                 bench::keep(writer.text());
               }
             },
             [&] {
               // The reference object is built once outside the timing, so only dump() is timed
               // here.
               for (int i = 0; i < 200; ++i) bench::keep(reference.dump());
             })
      .ratio;
});

}  // namespace
