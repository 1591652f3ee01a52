#include "scanner/file_analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "file_access/file_head.h"
#include "platform/sha256.h"
#include "support/scan_test_support.h"

namespace {

using scanner::analyse_file;
using scanner::FileScanResult;
using Texts = std::vector<std::string>;

// These are the exact finding texts; results are compared string for string, so any change in
// wording must be made here too.
const std::string Clean =
    "🛡️ Windows Defender: no known signatures matched (novel threats can still be missed)";
const std::string NotFound =
    "ℹ️ Windows Defender not consulted: Windows Defender not found (disabled or replaced by "
    "another AV)";
const std::string Small = "Executable is unusually small (< 1 KB) — could be a dropper stub";
const std::string Malformed = "Starts like a program (MZ) but the structure is malformed";
const std::string NoSections = "PE file with no readable sections — malformed or obfuscated";
const std::string DoubleExtension =
    "Double file extension (e.g. file.pdf.exe) — a common trick to hide an executable";
const std::string Legacy =
    "⚠️ Legacy Office format (.doc/.xls) — macros can run without user warning";

// The extension is passed lower-cased; a name ending ".JPG" yields the same text as ".jpg".
std::string disguised(const std::string& extension) {
  return "Named \"." + extension +
         "\" but is actually a Windows program (.exe/.dll) — likely disguised";
}
std::string unusual(const std::string& name) {
  return "Unusual PE section name \"" + name + "\" — often produced by packers/crypters";
}
std::string writable_code(const std::string& name) {
  return "Section \"" + name + "\" is writable AND executable — a packing / self-modifying marker";
}
// Pads with blanks to at least `size` bytes, 2048 by default, which keeps a file clear of the
// small-file finding below 1 KB. Longer text is left as it is.
std::string padded(std::string text, std::size_t size = 2048) {
  text.resize(std::max(size, text.size()), ' ');
  return text;
}
// The fixed seed yields the same bytes, and so the same entropy figure, on every run.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}
// The first `distinct` byte values, each `repeats` times: an entropy of log2(distinct).
std::string byte_values(int distinct, int repeats) {
  // For example, byte_values(256, 8) gives 2048 bytes with every value eight times, exactly 8
  // bits. byte_values(128, 16) gives exactly 7 bits.
  std::string bytes;
  for (int r = 0; r < repeats; ++r)
    for (int value = 0; value < distinct; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// Findings are listed in the order the analysis reports them, and the confidence is compared
// exactly as a float.
struct Case {
  std::string name;
  std::string contents;
  Texts findings;
  Texts scanned_types;
  int risk_score;
  float confidence;
};

// Beyond the listed fields, this checks the rules that tie them together. A result is marked safe
// exactly when its score is below 50. Only an unsafe result names a threat, and that threat is its
// first finding.
void expect_analysis(const TempFolder& folder, const Case& c) {
  std::string path = folder.write(c.name, c.contents);
  FileScanResult result = analyse_file(path);
  SCOPED_TRACE(c.name);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.findings, c.findings);
  EXPECT_EQ(result.scanned_types, c.scanned_types);
  EXPECT_EQ(result.risk_score, c.risk_score);
  EXPECT_EQ(result.confidence, c.confidence);
  EXPECT_EQ(result.safe, c.risk_score < 50);
  if (result.safe) {
    EXPECT_EQ(result.threat, std::nullopt);
  } else {
    EXPECT_EQ(result.threat, c.findings.front());
  }
  // The hash must be of the full contents, however much of the file the rules looked at.
  EXPECT_EQ(result.file_hash, platform::sha256_hex(c.contents));
}

class FileAnalysis : public ::testing::Test {
 protected:
  // Files go under a temporary folder set as home, since locations such as /etc are refused as
  // system directories.
  void SetUp() override { environment_.use_home(home_.path()); }
  TempFolder home_;
  ScopedEnvironment environment_;
};

// Scores add up per finding. From these cases, a malformed program header counts 12, a small file
// 15 and an unusual section name 18. So stub.exe scores 12 + 15 = 27, the three odd names of
// upx.exe score 54, and holiday.jpg scores 55 for the disguise plus 12 = 67.
TEST_F(FileAnalysis, JudgesNamesStructureAndMarkersWithACleanDefender) {
  StandInDefender defender(StandInDefender::printing("No threats found.\n"));
  const Texts exe_types = {"windows-executable", "defender-engine"};
  // Contents that start like a program add "pe-header". A name ending .exe or .dll adds
  // "windows-executable", and so do contents starting with MZ under such a name.
  const Texts pe_types = {"windows-executable", "pe-header", "defender-engine"};
  // Names are judged by their last extension, so setup.exe.txt and report.docx raise nothing.
  // Markers are matched as lower-case text. "-enc" counts when white space follows it, but
  // "-EncodedCommand" alone finds nothing. "iex" is found even inside "kiexy". "delete shadows"
  // allows a single white-space byte between the words. A marker seen twice is reported once, in
  // the rules' order rather than the text's. 1023 bytes is still small, while 1024 is not.
  const Case cases[] = {
      {"empty.exe", "", {Small, Clean}, exe_types, 15, 85.0f},
      {"holiday.jpg",
       padded("MZ", 2000),
       {disguised("jpg"), Malformed, Clean},
       {"pe-header", "defender-engine"},
       67,
       67.0f},
      {"HOLIDAY.JPG",
       padded("MZ", 2000),
       {disguised("jpg"), Malformed, Clean},
       {"pe-header", "defender-engine"},
       67,
       67.0f},
      {"noextension",
       padded("MZ", 2000),
       {Malformed, Clean},
       {"pe-header", "defender-engine"},
       12,
       88.0f},
      {".profile",
       padded("MZ", 2000),
       {Malformed, Clean},
       {"pe-header", "defender-engine"},
       12,
       88.0f},
      {"name.",
       padded("MZ", 2000),
       {Malformed, Clean},
       {"pe-header", "defender-engine"},
       12,
       88.0f},
      {"invoice.pdf.exe", padded("plain"), {DoubleExtension, Clean}, exe_types, 45, 55.0f},
      {"invoice.pdf.exe",
       padded("certutil"),
       {DoubleExtension,
        "Uses certutil, frequently abused to fetch payloads (marker: \"certutil\")", Clean},
       exe_types,
       53,
       60.0f},
      {"a..exe", padded(""), {DoubleExtension, Clean}, exe_types, 45, 55.0f},
      {".x.exe", padded(""), {DoubleExtension, Clean}, exe_types, 45, 55.0f},
      {"setup.exe.txt", padded(""), {}, {}, 0, 100.0f},
      {"archive.tar.gz", "tiny", {}, {}, 0, 100.0f},
      {"stub.exe", "MZ" + std::string(38, '\0'), {Malformed, Small, Clean}, pe_types, 27, 73.0f},
      {"nosections.exe", pe_image({}), {NoSections, Clean}, pe_types, 10, 90.0f},
      {"packed.exe",
       pe_image({{".text", WritableCode}, {"UPX0", CodeSection}, {".rsrc", ResourceSection}}),
       {writable_code(".text"), unusual("UPX0"), Clean},
       pe_types,
       33,
       67.0f},
      {"upx.exe",
       pe_image({{".upx1", CodeSection}, {"", 0}, {"text", 0}}),
       {unusual(".upx1"), unusual(""), unusual("text"), Clean},
       pe_types,
       54,
       60.0f},
      {"both.exe",
       pe_image({{"UPX1", WritableCode}}),
       {unusual("UPX1"), writable_code("UPX1"), Clean},
       pe_types,
       33,
       67.0f},
      {"spaced.exe", pe_image({{std::string(" .data\0\0", 8), 0}}), {Clean}, pe_types, 0, 100.0f},
      // Only the first header lies inside the head.
      {"truncated.exe",
       pe_image({{"bad", 0}, {"worse", 0}}, 128 + 24 + 224 + 40 + 39, 2),
       {unusual("bad"), Small, Clean},
       pe_types,
       33,
       67.0f},
      {"noroom.exe",
       pe_image({{"bad", 0}}, 128 + 24 + 224 + 39, 1),
       {NoSections, Small, Clean},
       pe_types,
       25,
       75.0f},
      {"short.sh", std::string(500, 'a'), {Small, Clean}, {"script", "defender-engine"}, 15, 85.0f},
      {"edge.exe", std::string(1023, 'a'), {Small, Clean}, exe_types, 15, 85.0f},
      {"edge.exe", std::string(1024, 'a'), {Clean}, exe_types, 0, 100.0f},
      {"run.ps1",
       padded("powershell -EncodedCommand abc"),
       {Clean},
       {"script", "defender-engine"},
       0,
       100.0f},
      {"run.ps1",
       padded("powershell -enc abc"),
       {"Encoded PowerShell command (-EncodedCommand) (marker: \"-enc\")", Clean},
       {"script", "defender-engine"},
       12,
       88.0f},
      {"run.ps1",
       padded("powershell\t-ENC\nabc"),
       {"Encoded PowerShell command (-EncodedCommand) (marker: \"-enc\")", Clean},
       {"script", "defender-engine"},
       12,
       88.0f},
      {"drop.vbs",
       padded("Set s = CreateObject(\"WScript.Shell\")"),
       {"Creates a shell object to run commands (marker: \"wscript.shell\")",
        "Instantiates a COM object (script attack primitive) (marker: \"createobject(\")", Clean},
       {"script", "defender-engine"},
       37,
       63.0f},
      {"word.js",
       padded("var x = 'kiexy';"),
       {"Short for Invoke-Expression (run dynamic code) (marker: \"iex\")", Clean},
       {"script", "defender-engine"},
       8,
       92.0f},
      {"tool.exe",
       padded("CreateRemoteThread WinExec bcdedit"),
       {"Injects code into another process (process injection) (marker: \"createremotethread\")",
        "Runs a command via the Win32 API (marker: \"winexec\")",
        "Edits the boot configuration (ransomware blocks recovery) (marker: \"bcdedit\")", Clean},
       exe_types,
       49,
       55.0f},
      {"tool.exe",
       padded("shellcode x CreateRemoteThread x shellcode"),
       {"Injects code into another process (process injection) (marker: \"createremotethread\")",
        "Contains the word 'shellcode' (marker: \"shellcode\")", Clean},
       exe_types,
       50,
       60.0f},
      // The script table is not consulted for programs.
      {"tool.exe", padded("eval( wscript.shell"), {Clean}, exe_types, 0, 100.0f},
      {"report.doc",
       padded("Sub AutoOpen() CreateObject(\"x\")"),
       {"AutoOpen macro — runs when document is opened",
        "VBA macro creates COM object (potential attack primitive)", Legacy, Clean},
       {"defender-engine"},
       35,
       65.0f},
      {"report.doc", padded("nothing to see"), {Clean}, {"defender-engine"}, 0, 100.0f},
      {"report.docm",
       padded("wscript.shell"),
       {"VBA macro accesses Windows Shell (command execution)", Clean},
       {"defender-engine"},
       25,
       75.0f},
      {"report.docx", padded("wscript.shell autoopen"), {}, {}, 0, 100.0f},
      {"old.xls",
       padded("mimikatz"),
       {"Contains wording associated with malware even though it is not an executable", Legacy,
        Clean},
       {"defender-engine"},
       20,
       80.0f},
      {"paper.pdf",
       padded("/JavaScript /OpenAction"),
       {"PDF contains embedded JavaScript", "PDF has auto-action on open (can run scripts)", Clean},
       {"defender-engine"},
       38,
       62.0f},
      {"paper.pdf",
       padded("/JS /Launch /EmbeddedFile /SubmitForm"),
       {"PDF contains JavaScript action", "PDF attempts to launch an external program",
        "PDF contains an embedded file (potential payload)",
        "PDF submits form data to a remote server", Clean},
       {"defender-engine"},
       67,
       67.0f},
      {"site.url",
       "[InternetShortcut]\nURL=http://example.com/\n",
       {"Shortcut points to a URL — verify before opening"},
       {},
       10,
       90.0f},
      {"site.url",
       "URL=https://x/ cmd.exe",
       {"Shortcut file launches a command interpreter — common malware delivery",
        "Shortcut points to a URL — verify before opening"},
       {},
       40,
       60.0f},
      {"notes.txt",
       "vssadmin Delete Shadows /all",
       {"Contains wording associated with malware even though it is not an executable"},
       {},
       20,
       80.0f},
      {"notes.txt",
       "delete\tshadows",
       {"Contains wording associated with malware even though it is not an executable"},
       {},
       20,
       80.0f},
      {"notes.txt", "delete  shadows", {}, {}, 0, 100.0f},
      {"bundle.zip", padded("PK"), {Clean}, {"defender-engine"}, 0, 100.0f},
      {"uniform.dll",
       byte_values(256, 8),
       {"High entropy (8.00/8.0) — contents look packed or encrypted", Clean},
       exe_types,
       25,
       75.0f},
      {"half.dll", byte_values(128, 16), {Clean}, exe_types, 0, 100.0f},
      {"edge.dll", byte_values(147, 8), {Clean}, exe_types, 0, 100.0f},  // 7.1997 bits
      {"edge.dll",
       byte_values(148, 8),
       {"High entropy (7.21/8.0) — contents look packed or encrypted", Clean},
       exe_types,
       25,
       75.0f},
  };
  // The last cases pin the entropy threshold: 147 values eight times give about 7.1997 bits and
  // stay silent, while 148 values give 7.21 and fire.
  for (const auto& c : cases) expect_analysis(home_, c);
}

}  // namespace

namespace {

// An unreadable byte before the extensions still leaves ".pdf.exe" a double extension. When such a
// byte is the extension itself, MZ contents are only malformed, with no disguise finding and no
// windows-executable type.
TEST_F(FileAnalysis, ANameThatIsNotTextKeepsItsExtensionAndItsNameRules) {
  StandInDefender defender(StandInDefender::printing("No threats found"));
  expect_analysis(home_, {"\xff.pdf.exe",
                          padded(""),
                          {DoubleExtension, Clean},
                          {"windows-executable", "defender-engine"},
                          45,
                          55.0f});
  expect_analysis(
      home_,
      {"a.\xff", padded("MZ"), {Malformed, Clean}, {"pe-header", "defender-engine"}, 12, 88.0f});
}

// A stray byte that is not UTF-8 reads as any other letter would: the name rules still see
// the double extension.
TEST_F(FileAnalysis, AByteThatIsNotUtf8HidesNoNameRule) {
  StandInDefender defender(StandInDefender::printing("No threats found"));
  const Texts findings = {DoubleExtension, Malformed, Small, Clean};
  const Texts types = {"windows-executable", "pe-header", "defender-engine"};
  // The score is 45 for the double extension, plus 12 for the malformed header, plus 15 for the
  // 100-byte size: 72.
  for (const char* name : {"invoice\xE9.pdf.exe", "invoic\xC3\xA9.pdf.exe", "INVOICE\xE9.PDF.EXE"})
    expect_analysis(home_, {name, padded("MZ", 100), findings, types, 72, 72.0f});
}

// Without a scanner, each file that would be consulted ends with the not-found finding and lacks
// defender-engine in its types. The png is never consulted. The tiny pdf gets no small-file
// finding, so that rule does not apply to every kind of file.
TEST_F(FileAnalysis, SaysWhyDefenderWasNotConsultedAndConsultsOnlyWhereItApplies) {
  NoDefender none;
  const Case cases[] = {
      {"empty.exe", "", {Small, NotFound}, {"windows-executable"}, 15, 85.0f},
      {"paper.pdf",
       "/OpenAction",
       {"PDF has auto-action on open (can run scripts)", NotFound},
       {},
       18,
       82.0f},
      {"report.doc",
       padded("AutoOpen CreateObject"),
       {"AutoOpen macro — runs when document is opened",
        "VBA macro creates COM object (potential attack primitive)", Legacy, NotFound},
       {},
       35,
       65.0f},
      {"photo.png", "plain", {}, {}, 0, 100.0f},
  };
  for (const auto& c : cases) expect_analysis(home_, c);
}

// A detection forces the score to 100. The result is then unsafe and its threat is the first
// finding, which for small.exe is the small-file finding rather than the detection.
TEST_F(FileAnalysis, ADefenderDetectionSetsTheScoreTo100) {
  StandInDefender defender(
      StandInDefender::printing("Threat detected\nThreat Name: Trojan:Win32/Demo\n"));
  const std::string detection = "🛡️ Windows Defender detected malware: Trojan:Win32/Demo";
  const Case cases[] = {
      {"quiet.exe",
       padded(""),
       {detection},
       {"windows-executable", "defender-engine"},
       100,
       100.0f},
      {"small.exe",
       "x",
       {Small, detection},
       {"windows-executable", "defender-engine"},
       100,
       100.0f},
      {"bad.zip", "PK", {detection}, {"defender-engine"}, 100, 100.0f},
  };
  for (const auto& c : cases) expect_analysis(home_, c);
}

TEST_F(FileAnalysis, ClampsScoresAbove100) {
  StandInDefender defender(StandInDefender::printing("No threats found"));
  // Disguised (55), packed (25), a section named UPX0 (18) that is writable and executable (15).
  std::string image = pe_image({{"UPX0", WritableCode}}, 512);
  image += random_bytes(8192, 7);
  expect_analysis(home_,
                  {"cat.jpg",
                   image,
                   {disguised("jpg"), "High entropy (7.81/8.0) — contents look packed or encrypted",
                    unusual("UPX0"), writable_code("UPX0"), Clean},
                   {"pe-header", "defender-engine"},
                   100,
                   100.0f});
}

// Switches the number format to a locale that writes decimal commas, as the window's toolkit
// does for such a user, and back to "C" afterwards.
class CommaDecimalLocale {
 public:
  // Builds the locale in a private folder with localedef and points LOCPATH there, so no installed
  // locale is needed. active_ records whether setlocale accepted it.
  CommaDecimalLocale() {
    std::string built = folder_ / "de_DE.UTF-8";
    std::string command = "localedef -i de_DE -f UTF-8 '" + built + "' >/dev/null 2>&1";
    [[maybe_unused]] int status = std::system(command.c_str());  // warnings still build it
    environment_.set("LOCPATH", folder_.path());
    // Only LC_NUMERIC changes, which is the category that decides how printf-style calls write
    // decimals.
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  // Puts back the C number format, whether or not the comma locale was ever set.
  ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool active() const { return active_; }

 private:
  TempFolder folder_;
  ScopedEnvironment environment_;
  bool active_ = false;
};

// snprintf really writes "0,5" under this locale, as the assertion proves. Even so, the entropy
// finding must read "8.00" with a point.
TEST_F(FileAnalysis, WritesTheEntropyWithADecimalPointInEveryLocale) {
  NoDefender none;
  CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with decimal commas can be built here";
  char sample[8];
  std::snprintf(sample, sizeof sample, "%.1f", 0.5);
  ASSERT_STREQ(sample, "0,5");
  expect_analysis(home_, {"uniform.dll",
                          byte_values(256, 8),
                          {"High entropy (8.00/8.0) — contents look packed or encrypted", NotFound},
                          {"windows-executable"},
                          25,
                          75.0f});
}

TEST_F(FileAnalysis, LooksAtTheHeadButHashesTheWholeFile) {
  NoDefender none;
  std::string contents(7'000'000, 'a');
  // The eight-byte marker straddles the head's end, with four bytes inside it, and "lsass" lies
  // far beyond. Neither raises a finding, yet the hash still covers all seven million bytes.
  contents.replace(file_access::MaxHeadBytes - 4, 8, "mimikatz");  // across the end of the head
  contents.replace(6'000'000, 5, "lsass");
  expect_analysis(home_, {"big.exe", contents, {NotFound}, {"windows-executable"}, 0, 100.0f});
}

// Runs `change` over and over on a thread of its own until the object goes away.
class ChangingMeanwhile {
 public:
  // The thread repeats change until done_ is set. done_ is atomic because the destructor writes it
  // from another thread while the loop reads it.
  explicit ChangingMeanwhile(std::function<void()> change)
      : thread_([this, change = std::move(change)] {
          while (!done_) change();
        }) {}
  // Setting done_ before the join lets the current change finish and the loop stop. The join keeps
  // the thread from outliving the locals its change captures.
  ~ChangingMeanwhile() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Another thread keeps renaming either a symlink to /dev/zero or a regular file with the same
// contents over swapped.txt. Each analysis must either refuse the path as a system location or
// hash exactly the regular contents.
TEST_F(FileAnalysis, AFileSwappedForALinkToDevZeroIsJudgedAsItselfOrRefused) {
  NoDefender none;
  const std::string contents = padded("plain notes", 300'000);
  const std::string path = home_.write("swapped.txt", contents);
  const std::string regular = home_.write("regular.txt", contents);
  const std::string link = home_ / "link.txt";
  std::filesystem::create_symlink("/dev/zero", link);
  // Each rename puts the other kind of entry in place at once; a hard link keeps a copy of each.
  ASSERT_EQ(::link(link.c_str(), (home_ / "link.keep").c_str()), 0);
  bool link_in_place = false;
  ChangingMeanwhile swapping([&] {
    // A fresh hard link to the kept entry is made under a spare name and then renamed over the
    // path. This way the kept copies survive every swap, and the path always names one whole
    // entry.
    std::string from = link_in_place ? regular : home_ / "link.keep";
    std::string spare = link_in_place ? regular + ".tmp" : home_ / "link.tmp";
    ::link(from.c_str(), spare.c_str());
    ::rename(spare.c_str(), path.c_str());
    link_in_place = !link_in_place;
  });
  int judged = 0;
  // At least 300 analyses, and on until one met the regular file: on a loaded machine the
  // swapping thread can sleep with the link in place through many of them.
  for (int i = 0; (i < 300 || judged == 0) && i < 100'000; ++i) {
    FileScanResult result = analyse_file(path);
    if (result.error) {
      EXPECT_EQ(result.error, "Scanning system directories is not permitted");
    } else {
      ++judged;
      EXPECT_EQ(result.file_hash, platform::sha256_hex(contents));
    }
  }
  EXPECT_GT(judged, 0);
}

TEST_F(FileAnalysis, AFileGrowingWhileHashedIsHashedUpToItsCheckedSize) {
  NoDefender none;
  // The file's size flips between its written megabyte and a terabyte of holes. Each analysis must
  // either refuse the file as too large or hash exactly the original megabyte, never a mix.
  const std::string contents = padded("plain notes", 1 << 20);
  const std::string path = home_.write("growing.txt", contents);
  bool grown = false;
  ChangingMeanwhile growing([&] {
    // A terabyte of holes, then back to the written bytes.
    ASSERT_EQ(::truncate(path.c_str(), grown ? off_t(contents.size()) : off_t{1} << 40), 0);
    grown = !grown;
  });
  for (int i = 0; i < 300; ++i) {
    FileScanResult result = analyse_file(path);
    if (result.error) {
      EXPECT_EQ(result.error, "Failed to read file: File exceeds 500 MB safety limit");
    } else {
      EXPECT_EQ(result.file_hash, platform::sha256_hex(contents));
    }
  }
}

// Every failure gives the same form: only error is set, with score 0, no confidence, hash or
// threat, and no findings or types.
TEST_F(FileAnalysis, GivesTheErrorFormWhenTheFileCannotBeAnalysed) {
  std::string folder = home_.make_folder("Downloads");
  std::string fifo = home_ / "pipe.exe";
  // A FIFO is refused as not a regular file, even though its name carries a program extension.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string huge = home_ / "huge.iso";
  int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate makes a 600 MB file without writing its bytes, which is enough to pass the 500 MB
  // limit named in the error.
  ASSERT_EQ(::ftruncate(fd, 600'000'000), 0);
  ::close(fd);
  struct ErrorCase {
    std::string path;
    std::string error;
  };
  // con.txt is refused for its reserved device name even inside home, and /etc/hostname is refused
  // as a system directory.
  const ErrorCase cases[] = {
      {"", "Empty path"},
      {home_ / "con.txt", "Reserved device name in path"},
      {home_ / "missing.exe", "Path does not exist or is not accessible"},
      {"/etc/hostname", "Scanning system directories is not permitted"},
      {folder, "Not a regular file"},
      {fifo, "Not a regular file"},
      {huge, "Failed to read file: File exceeds 500 MB safety limit"},
  };
  for (const auto& c : cases) {
    FileScanResult result = analyse_file(c.path);
    EXPECT_EQ(result.error, c.error) << c.path;
    EXPECT_FALSE(result.safe);
    EXPECT_EQ(result.risk_score, 0);
    EXPECT_EQ(result.threat, std::nullopt);
    EXPECT_EQ(result.confidence, std::nullopt);
    EXPECT_EQ(result.file_hash, std::nullopt);
    EXPECT_TRUE(result.findings.empty());
    EXPECT_TRUE(result.scanned_types.empty());
  }
}

}  // namespace

namespace {

// The entropy finding of a head, as the rule writes it, or nothing where it does not fire.
std::optional<std::string> entropy_finding_of(std::string_view head) {
  // Counts are held as doubles so that each count divided by the size gives a fraction rather than
  // a truncated integer.
  std::array<double, 256> counts{};
  for (char byte : head) ++counts[static_cast<unsigned char>(byte)];
  double entropy = 0;
  for (double count : counts) {
    // Entropy in bits per byte is the sum of -p·log2(p) over the byte values seen; all 256 values
    // equally often give 8. An empty head leaves every count at zero, so the entropy stays 0.
    if (count > 0) entropy -= count / head.size() * std::log2(count / head.size());
  }
  // A value equal to the threshold stays silent; only one above it produces a finding.
  if (entropy <= scanner::HighEntropyThreshold) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "High entropy (%.2f/8.0) — contents look packed or encrypted",
                entropy);
  return std::string(text);
}

// A script's bytes are counted for its entropy only once they turn out to hold more than plain
// text: then every byte of the head counts, those passed as text before included, whether the
// head is read alone or with the crew's help.
TEST_F(FileAnalysis, CountsTheTextBeforeTheFirstByteOfAnotherKind) {
  // One line of script text padded to 2048 bytes, which lines repeats and cuts to the size asked
  // for.
  const std::string text = padded("Write-Output 'The quarterly report lists every invoice.'\r\n");
  auto lines = [&](std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += text;
    return bytes.substr(0, size);
  };
  const std::size_t Piece = 256 * 1024;
  struct Layout {
    std::string what;
    std::string contents;
  };
  // Binary bytes are placed at the start, after one or three Pieces of text, or beyond the head.
  // Files of 700 000 and 3 000 000 bytes of text alone cover a head read alone and one shared out.
  const Layout layouts[] = {
      {"text alone, read alone", lines(700'000)},
      {"text alone, shared", lines(3'000'000)},
      {"binary from the start", byte_values(256, 4096) + lines(600'000)},
      {"binary after a piece of text, read alone", lines(Piece + 100) + byte_values(256, 3000)},
      {"binary after a piece of text, shared", lines(Piece + 100) + byte_values(256, 12'000)},
      {"binary after three pieces of text, shared", lines(3 * Piece) + byte_values(256, 12'000)},
      {"binary past the head", lines(file_access::MaxHeadBytes) + byte_values(256, 64)},
  };
  for (const auto& [what, contents] : layouts) {
    const std::string path = home_.write("setup.ps1", contents);
    FileScanResult result = analyse_file(path);
    // The reference counts every byte of the first MaxHeadBytes, text and binary alike, so the
    // rule must match it in each layout.
    const auto expected =
        entropy_finding_of(std::string_view(contents).substr(0, file_access::MaxHeadBytes));
    // Only the entropy finding is compared: either it is absent, or it matches with its exact
    // figure.
    auto entropy = std::ranges::find_if(
        result.findings, [](const std::string& f) { return f.starts_with("High entropy ("); });
    EXPECT_EQ(entropy == result.findings.end() ? std::nullopt : std::optional(*entropy), expected)
        << what;
    EXPECT_EQ(result.file_hash, platform::sha256_hex(contents)) << what;
  }
}

}  // namespace
