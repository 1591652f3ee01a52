/*
 * Checks that the scan statistics serialise to one fixed compact JSON text, where only the
 * classifier flag and the version string come from the arguments.
 */
#include "history/scan_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanStats, WritesTheFixedFiguresAndTheClassifierFlag) {
  for (bool models_loaded : {false, true}) {
    EXPECT_EQ(to_compact_json(history::get_stats(models_loaded, "0.9.0")),
              std::string("{\"detection_engine\":\"static-heuristic-v3 + on-demand-ViT\","
                          "\"files_scanned\":0,\"models_loaded\":") +
                  (models_loaded ? "true" : "false") +
                  ",\"scheduled_scan_active\":false,\"threats_detected\":0,\"version\":\"0.9.0\"}");
  }
}

}  // namespace
