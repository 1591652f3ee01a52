/*
 * Checks how the scanner consults the Windows Defender command-line scanner about one file.
 * classify_defender_output turns the scanner's printed text into a detection with a threat name, a
 * clean verdict, or a reason it was not consulted. locate_defender_scanner searches install
 * folders named by environment variables, falling back to fixed defaults. consult_defender runs
 * the scanner found with fixed arguments and classifies only its standard output.
 * consult_defender_within also kills a scanner that overruns its time limit. On this POSIX system,
 * shell scripts from the support helpers stand in for the scanner inside temporary folders.
 */
#include "scanner/defender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/scan_test_support.h"

namespace {

using namespace std::chrono_literals;
using scanner::classify_defender_output;
using scanner::consult_defender;
using scanner::consult_defender_within;
using scanner::DefenderClean;
using scanner::DefenderDetected;
using scanner::DefenderNotConsulted;
using scanner::DefenderOutcome;
using scanner::locate_defender_scanner;

// Output that matches none of the known phrases yields this reason, so several cases below share
// it.
const DefenderOutcome NoClearResult = DefenderNotConsulted{"Defender returned no clear result"};

TEST(ClassifyDefenderOutput, ReadsTheVerdictFromThePhrases) {
  struct Case {
    std::string output;
    DefenderOutcome expected;
  };
  // Phrases are matched without regard to case, but only within one line: "threat\nfound" gives no
  // verdict, and neither does a stray byte between the words. A detection phrase wins over a "no
  // threats found" on the same line. The name comes from a trimmed line starting with "Threat
  // Name:" or "Name:", where an empty value is passed over for the next such line. "filename: x"
  // is no name line. Without a name line, the name is "Malware".
  const Case cases[] = {
      {"Scanning...\r\nTHREAT DETECTED\r\n  Threat Name: Trojan:Win32/Demo  \r\n",
       DefenderDetected{"Trojan:Win32/Demo"}},
      {"Threat found\nName: EICAR_Test_File\n", DefenderDetected{"EICAR_Test_File"}},
      {"threat found\nThreat name:   \nname: Second:Line\n", DefenderDetected{"Second:Line"}},
      {"Found 1 threat detected, no threats found elsewhere", DefenderDetected{"Malware"}},
      {"threat found, but no name line", DefenderDetected{"Malware"}},
      {"  filename: x\nthreat detected", DefenderDetected{"Malware"}},
      {"Scan finished. NO THREATS FOUND.", DefenderClean{}},
      {"ERROR: Access is denied.",
       DefenderNotConsulted{"Defender needs admin rights for this file"}},
      {"access denied", DefenderNotConsulted{"Defender needs admin rights for this file"}},
      {"Another scan is in progress",
       DefenderNotConsulted{"another Defender scan is already running"}},
      {"The scan is already running",
       DefenderNotConsulted{"another Defender scan is already running"}},
      {"", NoClearResult},
      {"Scan finished with code 2", NoClearResult},
      {"threat\nfound", NoClearResult},
      {std::string("threat \xff found"), NoClearResult},
      {std::string("Threat found\nThreat Name: Bad\xff"), DefenderDetected{"Bad\xef\xbf\xbd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_defender_output(c.output), c.expected) << c.output;
}

class DefenderLocations : public ::testing::Test {
 protected:
  std::string install(const std::string& relative) {
    return StandInDefender::install(temp_, relative, "exit 0\n");
  }
  TempFolder temp_;
  ScopedEnvironment environment_;
};

// Each install adds a scanner at a place earlier in the search order, so each lookup moves to the
// newly installed one. The order is Program Files first, then a platform folder under ProgramData,
// then Program Files (x86).
TEST_F(DefenderLocations, TriesProgramFilesThenThePlatformFolderThenProgramFilesX86) {
  environment_.set("ProgramFiles", temp_ / "pf");
  environment_.set("ProgramData", temp_ / "pd");
  environment_.set("ProgramFiles(x86)", temp_ / "pf86");
  EXPECT_EQ(locate_defender_scanner(), std::nullopt);
  std::string third = install("pf86/Windows Defender/MpCmdRun.exe");
  EXPECT_EQ(locate_defender_scanner(), third);
  std::string second = install("pd/Microsoft/Windows Defender/Platform/4.18.1/MpCmdRun.exe");
  EXPECT_EQ(locate_defender_scanner(), second);
  std::string first = install("pf/Windows Defender/MpCmdRun.exe");
  EXPECT_EQ(locate_defender_scanner(), first);
}

// Platform folder names are compared as byte strings, not as versions. "4.18.9" beats
// "4.18.24090.11-0" because '9' follows '2', and "4.18.9-1" beats "4.18.9" because a string is
// greater than its own prefix. The greatest names, "9.9.9-…", are skipped because one holds no
// scanner and the other holds a folder in its place.
TEST_F(DefenderLocations, ThePlatformFolderWithTheGreatestNameInByteOrderWins) {
  environment_.set("ProgramFiles", temp_ / "pf");
  environment_.set("ProgramData", temp_ / "pd");
  environment_.set("ProgramFiles(x86)", temp_ / "pf86");
  std::string platform = "pd/Microsoft/Windows Defender/Platform/";
  install(platform + "4.18.23110.3-0/MpCmdRun.exe");
  std::string newer = install(platform + "4.18.24090.11-0/MpCmdRun.exe");
  temp_.make_folder(platform + "9.9.9-without-scanner");
  temp_.make_folder(platform + "9.9.9-folder/MpCmdRun.exe");  // a folder is no scanner
  EXPECT_EQ(locate_defender_scanner(), newer);
  std::string byte_order_winner = install(platform + "4.18.9/MpCmdRun.exe");
  EXPECT_EQ(locate_defender_scanner(), byte_order_winner);
  std::string longer = install(platform + "4.18.9-1/MpCmdRun.exe");  // a prefix is smaller
  EXPECT_EQ(locate_defender_scanner(), longer);
}

TEST_F(DefenderLocations, UnsetOrInvalidVariablesFallBackToTheFixedDefaults) {
  // The defaults are Windows folders; relative here, so the test places them in the working
  // folder to see that they are the ones tried.
  environment_.unset("ProgramFiles");
  environment_.unset("ProgramData");
  // A value that is not valid text is treated like an unset variable, so the Program Files (x86)
  // default is tried as well.
  environment_.set("ProgramFiles(x86)", "bad\xff");
  // The working folder is saved here and restored at the end, because the relative defaults
  // resolve against it.
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(temp_.path().c_str()), 0);
  EXPECT_EQ(locate_defender_scanner(), std::nullopt);
  install("C:\\Program Files (x86)/Windows Defender/MpCmdRun.exe");
  // With only the (x86) default present, that one is found.
  EXPECT_EQ(locate_defender_scanner(), "C:\\Program Files (x86)/Windows Defender/MpCmdRun.exe");
  install("C:\\Program Files/Windows Defender/MpCmdRun.exe");
  // Once the Program Files default exists, it takes precedence over the (x86) one.
  EXPECT_EQ(locate_defender_scanner(), "C:\\Program Files/Windows Defender/MpCmdRun.exe");
  ASSERT_EQ(::chdir(previous), 0);
}

TEST(ConsultDefender, TurnsEveryScannerOutcomeIntoAnAnswer) {
  struct Case {
    std::string script;
    DefenderOutcome expected;
  };
  const Case cases[] = {
      {StandInDefender::printing("Scanning...\nThreat detected\nThreat Name: Trojan:Win32/Demo\n"),
       DefenderDetected{"Trojan:Win32/Demo"}},
      {StandInDefender::printing("Scan starting...\nScan finished.\nNo threats found.\n"),
       DefenderClean{}},
      {StandInDefender::printing("ERROR: Access is denied.\n"),
       DefenderNotConsulted{"Defender needs admin rights for this file"}},
      {StandInDefender::printing("Another scan is already in progress.\n"),
       DefenderNotConsulted{"another Defender scan is already running"}},
      {StandInDefender::printing("Scan finished with an unknown result.\n"), NoClearResult},
      {"exit 0\n", NoClearResult},
      // Only standard output counts, whatever the exit code.
      {"echo 'No threats found' >&2\nexit 2\n", NoClearResult},
      {"echo 'No threats found'\nexit 2\n", DefenderClean{}},
  };
  TempFolder files;
  std::string file = files.write("a.exe", "x");
  for (const auto& c : cases) {
    StandInDefender defender(c.script);
    EXPECT_EQ(consult_defender(file), c.expected) << c.script;
  }
}

// The file name holds blanks, a semicolon and a shell substitution. The recorded arguments show
// that it reached the scanner unchanged as one argument, placed after -File among the fixed ones.
TEST(ConsultDefender, PassesTheFileAsOneArgumentAmongTheFixedOnes) {
  TempFolder files;
  std::string file = files.write("two words; $(x).exe", "x");
  StandInDefender defender(
      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\necho 'no threats found'\n");
  EXPECT_EQ(consult_defender(file), DefenderOutcome(DefenderClean{}));
  std::ifstream recorded(defender.folder() / "Program Files/Windows Defender/arguments");
  std::string all((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "-Scan\n-ScanType\n3\n-File\n" + file + "\n-DisableRemediation\n");
}

// Two failures are covered: no scanner installed at all, and a scanner file that cannot be
// executed. The second is reported with the system's error text and number.
TEST(ConsultDefender, ReportsAScannerThatIsMissingOrCannotStart) {
  TempFolder files;
  std::string file = files.write("a.exe", "x");
  {
    NoDefender none;
    EXPECT_EQ(consult_defender(file),
              DefenderOutcome(DefenderNotConsulted{
                  "Windows Defender not found (disabled or replaced by another AV)"}));
  }
  StandInDefender defender("exit 0\n");
  // Leaving only owner read removes the execute bit, so starting the scanner fails with permission
  // denied.
  std::filesystem::permissions(defender.scanner_path(), std::filesystem::perms::owner_read);
  EXPECT_EQ(consult_defender(file),
            DefenderOutcome(
                DefenderNotConsulted{"could not start Defender: Permission denied (os error 13)"}));
}

TEST(ConsultDefender, KillsAScannerThatGivesNoAnswerInTime) {
  TempFolder files;
  std::string file = files.write("a.exe", "x");
  // exec makes sleep replace the shell, so the recorded id is the very process that must be
  // killed.
  StandInDefender defender("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 30\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(consult_defender_within(file, 1000ms),
            DefenderOutcome(DefenderNotConsulted{"Defender scan timed out after 120s"}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  std::ifstream pid_file(defender.folder() / "Program Files/Windows Defender/pid");
  pid_t id = 0;
  pid_file >> id;
  ASSERT_GT(id, 0);
  // The wait thread reaps the killed scanner; give it a bounded while.
  bool gone = false;
  // This polls up to 200 times at 10 ms, about two seconds in all. kill with signal 0 sends
  // nothing and only reports whether the process still exists.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ::kill(id, 0) != 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the scanner " << id << " is still running";
}

}  // namespace
