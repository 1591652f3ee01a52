/*
 * Checks the scan_file command's replies as exact text: whole records for analysed files, records
 * that carry an analysis failure in their error field, and refusals of bad arguments. Before each
 * test the fixture points the home environment at a temporary folder. reply_to turns each outcome
 * into "ok " or "err " followed by the body, so a single string comparison checks success, key
 * order and number formatting together.
 */
#include <gtest/gtest.h>

#include "lib/invoke_test_support.h"
#include "support/scan_test_support.h"

namespace {

class ScanFileCommand : public ::testing::Test {
 protected:
  void SetUp() override { environment_.use_home(home_.path()); }

  // Expects every call to be handled. A missing reply becomes a marker string, so the comparison
  // fails with a readable value instead of dereferencing an empty optional.
  std::string reply_to(const nlohmann::json& payload) {
    auto outcome = invoke_command("scan_file", payload);
    EXPECT_TRUE(outcome.handled);
    if (!outcome.reply) return "<no reply>";
    return (outcome.reply->success ? "ok " : "err ") + outcome.reply->body;
  }

  // Members are destroyed in reverse order, so environment_ is restored before home_ is removed.
  TempFolder home_;
  ScopedEnvironment environment_;
};

TEST_F(ScanFileCommand, RepliesTheExactRecord) {
  StandInDefender defender(StandInDefender::printing("No threats found.\n"));
  struct Case {
    std::string name;
    std::string contents;
    std::string reply;
  };
  const Case cases[] = {
      {"empty.exe", "",
       R"json(ok {"safe":true,"threat":null,"confidence":85.0,"risk_score":15,"findings":["Executable is unusually small (< 1 KB) — could be a dropper stub","🛡️ Windows Defender: no known signatures matched (novel threats can still be missed)"],"scanned_types":["windows-executable","defender-engine"],"file_hash":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","error":null})json"},
      {"holiday.jpg", "MZ",
       R"json(ok {"safe":false,"threat":"Named \".jpg\" but is actually a Windows program (.exe/.dll) — likely disguised","confidence":82.0,"risk_score":82,"findings":["Named \".jpg\" but is actually a Windows program (.exe/.dll) — likely disguised","Starts like a program (MZ) but the structure is malformed","Executable is unusually small (< 1 KB) — could be a dropper stub","🛡️ Windows Defender: no known signatures matched (novel threats can still be missed)"],"scanned_types":["pe-header","defender-engine"],"file_hash":"9b8db510ef42b8ed54a3712636fda55a4f8cfcd5493e20b74ab00cd4f3979f2d","error":null})json"},
      {"archive.tar.gz", "x",
       R"json(ok {"safe":true,"threat":null,"confidence":100.0,"risk_score":0,"findings":[],"scanned_types":[],"file_hash":"2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881","error":null})json"},
  };
  // Each case writes its file under the temporary home and compares the entire reply. The
  // file_hash in each record follows from the contents written.
  for (const auto& c : cases) {
    std::string path = home_.write(c.name, c.contents);
    EXPECT_EQ(reply_to({{"path", path}}), c.reply) << c.name;
  }
}

// A failed analysis still replies "ok". The record keeps its shape, with null confidence and hash,
// zero risk and no findings, and the reason goes in error.
TEST_F(ScanFileCommand, CarriesAnalysisFailuresInTheRecord) {
  std::string folder = home_.make_folder("Downloads");
  const std::string error_form =
      R"json(ok {"safe":false,"threat":null,"confidence":null,"risk_score":0,"findings":[],"scanned_types":[],"file_hash":null,"error":)json";
  EXPECT_EQ(reply_to({{"path", folder}}), error_form + R"("Not a regular file"})");
  EXPECT_EQ(reply_to({{"path", ""}}), error_form + R"("Empty path"})");
  EXPECT_EQ(reply_to({{"path", "C:\\Users\\ann\\con.txt"}}),
            error_form + R"("Reserved device name in path"})");
}

// Payload problems are refused before any scan. The refusal names the key, the command, and the
// JSON kind of a wrongly typed value.
TEST_F(ScanFileCommand, RefusesMissingOrMistypedPaths) {
  const std::string prefix = "err invalid args `path` for command `scan_file`: ";
  EXPECT_EQ(reply_to(nlohmann::json::object()),
            prefix + "command scan_file missing required key path");
  EXPECT_EQ(reply_to({{"path", 5}}), prefix + "invalid type: integer `5`, expected a string");
  EXPECT_EQ(reply_to({{"path", nullptr}}), prefix + "invalid type: null, expected a string");
}

}  // namespace
