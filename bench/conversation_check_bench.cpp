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
  const double small_seconds =
      bench::median_seconds([&] { bench::keep(scanner::parse_conversation(small)); });
  const double large_seconds =
      bench::median_seconds([&] { bench::keep(scanner::parse_conversation(large)); });
  return large_seconds / (4 * small_seconds);
});

bench::Registration adversarial_figure("conversation_adversarial_1mib_vs_plain_1mib", 3, [] {
  constexpr std::size_t Bytes = 1 << 20;
  const std::string plain = adversarial::plain_thread(Bytes);
  const double plain_seconds =
      bench::median_seconds([&] { bench::keep(scanner::parse_conversation(plain)); }, 5);
  const std::size_t plain_memory =
      bench::peak_memory_growth([&] { bench::keep(scanner::parse_conversation(plain)); });
  std::printf("  plain 1 MiB thread: %.1f ms, peak memory +%.1f MiB\n", plain_seconds * 1e3,
              plain_memory / 1048576.0);
  double worst = 0;
  for (const auto& [name, paste] :
       {std::pair{"many \"<a \"", adversarial::many_anchor_openings(Bytes)},
        std::pair{"nested anchors", adversarial::nested_anchors(Bytes)},
        std::pair{"phone and country in every message",
                  adversarial::phones_and_countries(Bytes)}}) {
    const double seconds =
        bench::median_seconds([&] { bench::keep(scanner::parse_conversation(paste)); }, 5);
    const std::size_t memory =
        bench::peak_memory_growth([&] { bench::keep(scanner::parse_conversation(paste)); });
    std::printf("  %s: %.1f ms, peak memory +%.1f MiB (%.1f times the paste)\n", name,
                seconds * 1e3, memory / 1048576.0, static_cast<double>(memory) / paste.size());
    worst = std::max(worst, seconds / plain_seconds);
  }
  return worst;
});

}  // namespace
