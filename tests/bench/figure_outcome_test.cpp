// How a figure's outcome is told: its ratio, or why it has none, whatever way it fails; and
// the rounds in which two sides are compared.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bench.h"

namespace {

using ::testing::HasSubstr;

bench::Figure figure_of(std::function<Result<double>()> ratio) {
  return {"test_figure", 1.5, std::move(ratio)};
}

// measure_apart must return the double unchanged: EXPECT_EQ on a 17-significant-digit value fails
// on any rounding between the figure and the caller.
TEST(FigureOutcome, GivesTheRatioTheFigureMeasured) {
  const Result<double> ratio = bench::measure_apart(figure_of([] { return 1.2345678901234567; }));
  ASSERT_TRUE(ratio) << ratio.error();
  EXPECT_EQ(*ratio, 1.2345678901234567);
}

TEST(FigureOutcome, GivesARatioOverTheTargetAsMeasured) {
  // 7.5 lies well above the 1.5 that figure_of passes, yet it comes back as a plain ratio, not as
  // a failure.
  const Result<double> ratio = bench::measure_apart(figure_of([] { return 7.5; }));
  ASSERT_TRUE(ratio) << ratio.error();
  EXPECT_EQ(*ratio, 7.5);
}

struct FailureCase {
  const char* way;
  std::function<Result<double>()> ratio;
  const char* reason;
};

TEST(FigureOutcome, FailsWithTheReasonWhateverWayTheFigureFails) {
  // Each case pairs a way of failing with a piece of the reason expected, matched as a substring.
  // The abort, SIGKILL and _exit cases leave this test process alive, so measure_apart must run
  // the figure in a separate process and read its end.
  const std::vector<FailureCase> cases = {
      {"says why", [] { return Failure("needs a display: run under xvfb-run -a"); },
       "needs a display: run under xvfb-run -a"},
      {"throws", []() -> Result<double> { throw std::runtime_error("the scan missed files"); },
       "it threw: the scan missed files"},
      {"throws a non-exception", []() -> Result<double> { throw 42; },
       "it threw something other than an exception"},
      {"gives NaN", [] { return std::nan(""); }, "its ratio came out as nan"},
      {"divides by a zero reference", [] { return 1.0 / 0.0; }, "its ratio came out as inf"},
      {"aborts", []() -> Result<double> { std::abort(); }, "ended on signal 6"},
      {"is killed",
       []() -> Result<double> {
         ::raise(SIGKILL);
         // SIGKILL cannot be caught, so this return is never reached; it only gives the lambda a
         // value on every path.
         return 1.0;
       },
       "ended on signal 9"},
      {"exits", []() -> Result<double> { ::_exit(3); }, "exited with status 3 without a ratio"},
  };
  for (const FailureCase& failing : cases) {
    const Result<double> ratio = bench::measure_apart(figure_of(failing.ratio));
    // *ratio is streamed only when the assertion fails, that is when a ratio did come back, so it
    // never reads an absent value.
    ASSERT_FALSE(ratio) << failing.way << ": measured " << *ratio;
    EXPECT_THAT(ratio.error(), HasSubstr(failing.reason)) << failing.way;
  }
}

TEST(FigureOutcome, KeepsALongReasonWhole) {
  // A 3000-character reason must come back byte for byte, with no truncation on its way out of the
  // figure.
  const std::string reason(3000, 'x');
  const Result<double> ratio = bench::measure_apart(figure_of([&] { return Failure(reason); }));
  ASSERT_FALSE(ratio);
  EXPECT_EQ(ratio.error(), reason);
}

TEST(Comparison, TakesTheMediansAndChangesWhichSideGoesFirst) {
  // Each side appends its letter when it runs, so order records who went first in every round.
  std::string order;
  double next_ours = 0, next_reference = 0;
  const auto comparison = bench::compare(
      [&]() -> Result<double> {
        order += 'o';
        return next_ours += 2;  // 2, 4, 6
      },
      [&]() -> Result<double> {
        order += 'r';
        return next_reference += 1;  // 1, 2, 3
      },
      3);
  ASSERT_TRUE(comparison) << comparison.error();
  // Ours leads rounds 1 and 3 and the reference leads round 2. The medians are 4 of {2,4,6} and 2
  // of {1,2,3}, so the ratio is 4/2 = 2.
  EXPECT_EQ(order, "orroor");
  EXPECT_EQ(comparison->ours, 4);
  EXPECT_EQ(comparison->reference, 2);
  EXPECT_EQ(comparison->ratio, 2);
}

TEST(Comparison, TimesOneRunOfEachSideARoundByDefault) {
  int ours = 0, reference = 0;
  // With no round length given, each side runs once per round across 7 rounds, plus one untimed
  // warm-up each.
  bench::compare_seconds([&] { ++ours; }, [&] { ++reference; }, 7);
  EXPECT_EQ(ours, 1 + 7) << "the warm-up, then one run a round";
  EXPECT_EQ(reference, 1 + 7);
}

TEST(Comparison, TimesAsManyRunsOfEachSideAsFillARound) {
  using namespace std::chrono_literals;
  int ours = 0, reference = 0;
  auto pausing = [](int& runs, std::chrono::milliseconds pause) {
    return [&runs, pause] {
      ++runs;
      std::this_thread::sleep_for(pause);
    };
  };
  // The fourth argument makes a round 0.04 s, so the count per round is fitted to a run's length:
  // 40/2 = 20 runs of ours and 40/4 = 10 of the reference.
  bench::compare_seconds(pausing(ours, 2ms), pausing(reference, 4ms), 3, 0.04);
  // The warm-up and the timed run that sets the count, then 40 ms of runs a round: at most 20
  // of ours and 10 of the reference's, fewer when a pause overran.
  EXPECT_GT(ours, 2 + 3);
  EXPECT_LE(ours, 2 + 3 * 20);
  EXPECT_GT(reference, 2 + 3);
  EXPECT_LE(reference, 2 + 3 * 10);
}

TEST(Comparison, FailsWithTheReasonOfAFailedMeasurement) {
  int reference_runs = 0;
  const auto comparison =
      bench::compare([] { return Failure("the window did not paint within 30 s"); },
                     [&]() -> Result<double> { return ++reference_runs; }, 5);
  ASSERT_FALSE(comparison);
  EXPECT_EQ(comparison.error(), "the window did not paint within 30 s");
  // Ours runs first in round 1, and its failure ends compare before the reference has run once.
  EXPECT_EQ(reference_runs, 0) << "the rounds go on after a failed measurement";
}

TEST(Comparison, FailsWhenAMeasurementIsNotANumber) {
  const auto comparison = bench::compare([]() -> Result<double> { return 1; },
                                         []() -> Result<double> { return std::nan(""); }, 3);
  ASSERT_FALSE(comparison);
  // A NaN measurement has no reason of its own, so compare reports the generic text.
  EXPECT_EQ(comparison.error(), "a measurement failed");
}

}  // namespace
