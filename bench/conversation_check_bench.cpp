// A pasted thread is checked on the main thread, so the check must stay linear in the length
// of the thread, whatever the thread holds: four times an ordinary thread may take at most
// about four times as long, and a paste built to defeat the check may cost at most a few times
// an ordinary paste of the same size, in time and in memory.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench.h"
#include "scanner/conversation_check.h"
#include "support/adversarial_texts.h"

namespace {

bench::Registration conversation_figure("conversation_check_4x_thread_vs_4x_time", 1.5, [] {
  const std::string small = adversarial::plain_thread(115'000);
  const std::string large = adversarial::plain_thread(4 * 115'000);
  const bench::Comparison large_over_small =
      bench::compare_seconds([&] { bench::keep(scanner::parse_conversation(large)); },
                             [&] { bench::keep(scanner::parse_conversation(small)); });
  return large_over_small.ratio / 4;
});

bench::Registration adversarial_figure("conversation_adversarial_1mib_vs_plain_1mib", 3, [] {
  constexpr std::size_t Bytes = 1 << 20;
  const std::string plain = adversarial::plain_thread(Bytes);
  const auto parse_plain = [&] { bench::keep(scanner::parse_conversation(plain)); };
  std::printf("  plain 1 MiB thread: peak memory +%.1f MiB\n",
              bench::peak_memory_growth(parse_plain) / 1048576.0);
  double worst = 0;
  for (const auto& [name, paste] :
       {std::pair{"many \"<a \"", adversarial::many_anchor_openings(Bytes)},
        std::pair{"nested anchors", adversarial::nested_anchors(Bytes)},
        std::pair{"phone and country in every message",
                  adversarial::phones_and_countries(Bytes)}}) {
    const auto parse_paste = [&] { bench::keep(scanner::parse_conversation(paste)); };
    const bench::Comparison seconds = bench::compare_seconds(parse_paste, parse_plain, 5);
    const std::size_t memory = bench::peak_memory_growth(parse_paste);
    std::printf(
        "  %s: %.1f ms against %.1f ms plain, peak memory +%.1f MiB (%.1f times the "
        "paste)\n",
        name, seconds.ours * 1e3, seconds.reference * 1e3, memory / 1048576.0,
        static_cast<double>(memory) / paste.size());
    worst = std::max(worst, seconds.ratio);
  }
  return worst;
});

}  // namespace
