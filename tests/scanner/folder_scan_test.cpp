/*
 * Runs scan_folder_core and quick_scan_downloads on real trees built in temporary folders. Most
 * files hold DangerousScript, so each analysed file lands in dangerous_files and the order of
 * analysis can be read there. The expected order comes from platform::list_folder, with each
 * sub-folder's listing spliced in where the sub-folder is listed. Results are checked field by
 * field or as whole compact JSON records. The QuickScan fixture points the home folder at a
 * temporary one and writes user-dirs.dirs to steer which default folder is picked.
 */
#include "scanner/folder_scan.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/sha256.h"
#include "scanner/file_analysis.h"
#include "support/scan_test_support.h"

namespace {

using scanner::FolderScanResult;

// A script the file analysis judges unsafe (with a script's extension), so that its path shows
// in dangerous_files and the order of analysis can be read from it.

void write_unsafe_files(const TempFolder& root, const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    // Names run f0 to f(count-1), so 201 files give 201 distinct paths.
    root.write(folder + "/f" + std::to_string(i) + ".ps1", DangerousScript);
  }
}

// The paths of one folder's entries in the folder's own listing order.
std::vector<std::string> listing(const std::string& folder) {
  auto entries = platform::list_folder(folder);
  std::vector<std::string> paths;
  // value() is taken unchecked; each caller lists only a folder it has just made.
  for (auto& entry : entries.value()) paths.push_back(entry.path);
  return paths;
}

// Takes its argument by value, so the caller's vector keeps its order; used where walk order does
// not matter.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::ranges::sort(texts);
  return texts;
}

TEST(FolderScan, AnalysesAtMostTwoHundredFilesInListingOrder) {
  struct Case {
    int files;
    std::uint32_t expected;
  };
  // The cap sits at 200: 200 files are all analysed, with 201 the last listed one is left out, and
  // 3 are well under the cap.
  for (auto [files, expected] : {Case{200, 200}, Case{201, 200}, Case{3, 3}}) {
    TempFolder root;
    write_unsafe_files(root, "scan", files);
    auto order = listing(root / "scan");
    FolderScanResult result = scanner::scan_folder_core(root / "scan");
    EXPECT_EQ(result.files_checked, expected) << files;
    EXPECT_EQ(result.results.size(), expected);
    // Every file is unsafe, so dangerous_files must be exactly the first `expected` paths of the
    // listing.
    order.resize(expected);
    EXPECT_EQ(result.dangerous_files, order) << files;
    EXPECT_FALSE(result.error);
  }
}

TEST(FolderScan, EntersASubFolderAsSoonAsItIsListedAndSharesTheCap) {
  TempFolder root;
  write_unsafe_files(root, "scan", 150);
  // 150 + 100 = 250 files, 50 over the shared cap.
  write_unsafe_files(root, "scan/inner", 100);
  // The expected order: the folder's listing with the sub-folder's listing in its place.
  std::vector<std::string> expected;
  for (auto& path : listing(root / "scan")) {
    // When the sub-folder's entry comes up, its whole listing takes that place before the rest of
    // the outer folder.
    if (path == root / "scan/inner") {
      for (auto& inner : listing(path)) expected.push_back(inner);
    } else {
      expected.push_back(path);
    }
  }
  // The 250 spliced paths are cut to the first 200; whatever falls after that point, inner or
  // outer, is not analysed.
  expected.resize(200);
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  EXPECT_EQ(result.files_checked, 200u);
  EXPECT_EQ(result.dangerous_files, expected);
}

TEST(FolderScan, WalksDeeplyNestedTreesDepthFirst) {
  TempFolder root;
  std::string relative = "scan";
  std::vector<std::string> expected;
  for (int depth = 0; depth < 400; ++depth) {
    relative += "/d";
    // depth % 100 == 0 at depths 0, 100, 200 and 300 gives four scripts, recorded outermost first,
    // which is the order a depth-first walk must report.
    if (depth % 100 == 0) expected.push_back(root.write(relative + "/x.ps1", DangerousScript));
  }
  // Creates the 400th level, which holds no file, so the walk has to go all the way down without
  // finding anything more.
  root.make_folder(relative);
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  EXPECT_EQ(result.files_checked, expected.size());
  EXPECT_EQ(result.dangerous_files, expected);
}

TEST(FolderScan, SkipsFilesAboveTenMebibytes) {
  TempFolder root;
  std::string at_limit = root.write("scan/at_limit.ps1", DangerousScript);
  std::string above = root.write("scan/above.ps1", DangerousScript);
  // Extending with zeros keeps the script at the start, so at_limit is still judged unsafe; at
  // exactly MaxWalkFileSize it is analysed, while one byte more skips the file uncounted.
  std::filesystem::resize_file(at_limit, scanner::MaxWalkFileSize);
  std::filesystem::resize_file(above, scanner::MaxWalkFileSize + 1);
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  EXPECT_EQ(result.files_checked, 1u);
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{at_limit});
}

TEST(FolderScan, SkipsOnlyTheSubFoldersOfTheSkipList) {
  TempFolder root;
  // Both spellings of the last two names are skipped, so those names match regardless of case.
  for (const char* skipped : {".git", ".cache", "System Volume Information",
                              "SYSTEM VOLUME INFORMATION", "$RECYCLE.BIN", "$Recycle.Bin"}) {
    root.write(std::string("scan/") + skipped + "/x.ps1", DangerousScript);
  }
  std::vector<std::string> entered;
  // Names that merely resemble skip-list entries are walked normally.
  for (const char* kept : {"volume information", "git", "recycle.bin"}) {
    entered.push_back(root.write(std::string("scan/") + kept + "/x.ps1", DangerousScript));
  }
  // Analysed like any other file, though not unsafe: its contents are no script's.
  root.write("scan/.env", DangerousScript);
  // Entered too, but the file analysis's own path policy refuses what lies below it.
  root.write("scan/$recycle.bin.old/x.ps1", DangerousScript);
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  // The three kept folders' files, plus .env and the file under $recycle.bin.old, which is counted
  // even though its analysis refuses it.
  EXPECT_EQ(result.files_checked, entered.size() + 2);
  EXPECT_EQ(sorted(result.dangerous_files), sorted(entered));
  // Only the file under $recycle.bin.old carries the refusal.
  EXPECT_EQ(
      std::ranges::count(result.results,
                         std::optional<std::string>("Scanning system directories is not permitted"),
                         &scanner::FileScanResult::error),
      1);
}

TEST(FolderScan, NeverFollowsLinksInsideTheFolder) {
  TempFolder root;
  std::string outside_file = root.write("outside/x.ps1", DangerousScript);
  root.write("outside/sub/y.ps1", DangerousScript);
  std::string inside = root.write("scan/own.ps1", DangerousScript);
  // A link to a file, a link to an outside folder, and a link back to scan itself, which would
  // walk scan again if followed; only own.ps1 may be counted.
  std::filesystem::create_symlink(outside_file, root / "scan/file_link");
  std::filesystem::create_directory_symlink(root / "outside/sub", root / "scan/folder_link");
  std::filesystem::create_directory_symlink(root / "scan", root / "scan/loop");
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  EXPECT_EQ(result.files_checked, 1u);
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{inside});
}

TEST(FolderScan, ReachesTheFolderThroughALinkAndReportsCanonicalPaths) {
  TempFolder root;
  std::string inside = root.write("scan/own.ps1", DangerousScript);
  std::filesystem::create_directory_symlink(root / "scan", root / "alias");
  // The record keeps the text as given, trailing slash included, while file paths come out under
  // the link's target.
  FolderScanResult result = scanner::scan_folder_core(root / "alias/");
  EXPECT_EQ(result.folder, root / "alias/");
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{inside});
}

TEST(FolderScan, SkipsSpecialFilesWithoutOpeningThem) {
  TempFolder root;
  std::string plain = root.write("scan/plain.ps1", DangerousScript);
  // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the scan
  // opened it.
  ASSERT_EQ(::mkfifo((root / "scan/pipe").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = root / "scan/sock";
  // sun_path must hold the path plus a terminating NUL; the zeroed address supplies that NUL after
  // the copy.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket file exists only while sock is bound, so it is closed after the scan.
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  ::close(sock);
  EXPECT_EQ(result.files_checked, 1u);
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{plain});
}

TEST(FolderScan, CountsAFileWhoseAnalysisFailsButNeverCallsItDangerous) {
  TempFolder root;
  // The file analysis's own path policy refuses the name.
  root.write("scan/con.ps1", DangerousScript);
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  ASSERT_EQ(result.files_checked, 1u);
  ASSERT_EQ(result.results.size(), 1u);
  // Refused by name, yet still counted in files_checked: a failed analysis is counted but not
  // reported as dangerous.
  EXPECT_EQ(result.results[0].error, "Reserved device name in path");
  EXPECT_FALSE(result.results[0].safe);
  EXPECT_TRUE(result.dangerous_files.empty());
}

TEST(FolderScan, AnalysesAFileByItsOwnNameNotByTheTextShownForIt) {
  TempFolder root;
  // The second name holds U+FFFD where the first holds a byte that is not UTF-8; each is shown
  // as its own text.
  std::string own = root.write("scan/bad\xff.ps1", DangerousScript);
  // Holds harmless contents, so if the scan opened the decoy for the \xff file, its hash and
  // verdict would give that away.
  std::string decoy = root.write("scan/bad\xef\xbf\xbd.ps1", "Write-Output 'hello'");
  FolderScanResult result = scanner::scan_folder_core(root / "scan");
  ASSERT_EQ(result.files_checked, 2u);
  // The byte that is not UTF-8 is shown as the escape text \xFF.
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{root / "scan/bad\\xFF.ps1"});
  auto order = listing(root / "scan");
  // results follow listing order, so each verdict is checked against the raw name at the same
  // index.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& verdict = result.results[i];
    EXPECT_EQ(verdict.error, std::nullopt);
    EXPECT_EQ(verdict.file_hash,
              platform::sha256_hex(order[i] == own ? DangerousScript : "Write-Output 'hello'"));
    EXPECT_EQ(verdict.safe, order[i] != own);
  }
}

// The folder text is read back to the folder it names, and kept as received; a backslash that
// starts no escape is a backslash, as typed.
TEST(FolderScan, ScansTheFolderItsTextNamesAndKeepsTheTextAsReceived) {
  TempFolder root;
  // The real folder name is scan, a raw 0xFF byte, a backslash, then x; its text form escapes the
  // byte as \xFF and the backslash as a doubled backslash.
  root.write("scan\xff\\x/f.ps1", DangerousScript);
  root.write("typed\\in/f.ps1", DangerousScript);
  // The second text has a lone backslash that starts no escape, so it is read as a literal
  // backslash.
  for (const std::string& text : {root / "scan\\xFF\\\\x", root / "typed\\in"}) {
    FolderScanResult result = scanner::scan_folder_core(text);
    EXPECT_EQ(result.folder, text);
    EXPECT_EQ(result.error, std::nullopt) << text;
    EXPECT_EQ(result.files_checked, 1u) << text;
  }
  // Reported paths always write a backslash doubled, even where the input held a single one.
  EXPECT_EQ(scanner::scan_folder_core(root / "typed\\in").dangerous_files,
            std::vector<std::string>{root / "typed\\\\in/f.ps1"});
}

// The verdicts of a scan are those of analysing each walked file in turn, in walk order, however
// many of them run at once.
TEST(FolderScan, GivesTheRecordOfAnalysingEachFileInTurn) {
  TempFolder root;
  const std::string contents[] = {DangerousScript, "plain notes", "MZ", "mimikatz", ""};
  const std::string names[] = {"a.ps1", "b.txt", "c.exe", "d.doc", "e.bin", "f.pdf.exe"};
  for (int i = 0; i < 230; ++i) {
    std::string folder = i < 120 ? "scan/" : "scan/inner" + std::to_string(i % 3) + "/";
    // 120 files go at the top level and 110 are split across inner0 to inner2 by i % 3. Names
    // cycle through six extensions and contents through five, so the pairs vary.
    root.write(folder + std::to_string(i) + names[i % 6], contents[i % 5]);
  }
  scanner::FolderScanResult expected;
  expected.folder = root / "scan";
  std::vector<std::string> walk;
  for (const auto& path : listing(root / "scan")) {
    // Only one level of sub-folders exists, so splicing one level yields the full walk.
    if (std::filesystem::is_directory(path)) {
      for (const auto& inner : listing(path)) walk.push_back(inner);
    } else {
      walk.push_back(path);
    }
  }
  walk.resize(scanner::MaxWalkFiles);
  for (const auto& path : walk) {
    // Analysing serially in walk order gives the reference record that the scan must match
    // exactly, whatever it runs at once.
    expected.results.push_back(scanner::analyse_file(path));
    if (!expected.results.back().safe) expected.dangerous_files.push_back(path);
  }
  // 230 files exceed the cap, so the count is the cap itself.
  expected.files_checked = scanner::MaxWalkFiles;
  EXPECT_EQ(to_compact_json(scanner::scan_folder_core(root / "scan")), to_compact_json(expected));
}

TEST(FolderScan, ReportsAScanThatCannotStartInTheRecord) {
  TempFolder root;
  std::string file = root.write("file.txt", "plain");
  struct Case {
    std::string folder;
    std::string error;
  };
  // A file, an empty text and a missing path each keep the folder text in the record and report
  // their own error with nothing analysed.
  const Case cases[] = {
      {file, "Not a directory."},
      {"", "Empty path"},
      {root / "missing", "Path does not exist or is not accessible"},
  };
  for (const auto& [folder, error] : cases) {
    FolderScanResult result = scanner::scan_folder_core(folder);
    EXPECT_EQ(result.folder, folder);
    EXPECT_EQ(result.error, error) << folder;
    EXPECT_EQ(result.files_checked, 0u);
    EXPECT_TRUE(result.results.empty());
    EXPECT_TRUE(result.dangerous_files.empty());
  }
}

TEST(FolderScan, WritesTheRecordAsCompactJson) {
  TempFolder root;
  root.make_folder("empty");
  // An absent error is written as null, and empty lists as [].
  EXPECT_EQ(to_compact_json(scanner::scan_folder_core(root / "empty")),
            "{\"folder\":\"" + (root / "empty") +
                "\",\"files_checked\":0,\"dangerous_files\":[],\"results\":[],\"error\":null}");
  // Fields in order: folder, files_checked, dangerous_files, results, error. files_checked is
  // written as given, not derived from results.
  FolderScanResult record{"f", 2, {"a"}, {scanner::file_scan_error("gone"), {}}, std::nullopt};
  record.results[1].safe = true;
  EXPECT_EQ(to_compact_json(record),
            "{\"folder\":\"f\",\"files_checked\":2,\"dangerous_files\":[\"a\"],\"results\":["
            "{\"safe\":false,\"threat\":null,\"confidence\":null,\"risk_score\":0,\"findings\":[],"
            "\"scanned_types\":[],\"file_hash\":null,\"error\":\"gone\"},"
            "{\"safe\":true,\"threat\":null,\"confidence\":null,\"risk_score\":0,\"findings\":[],"
            "\"scanned_types\":[],\"file_hash\":null,\"error\":null}],\"error\":null}");
}

class QuickScan : public ::testing::Test {
 protected:
  // HOME now points at the temporary home, so user-dirs.dirs and the default folders resolve
  // inside it.
  void SetUp() override { environment.use_home(root.make_folder("home")); }

  void name_user_dirs(const std::string& lines) {
    root.write("home/.config/user-dirs.dirs", lines);
  }

  TempFolder root;
  ScopedEnvironment environment;
};

TEST_F(QuickScan, TakesTheFirstExistingDefaultFolder) {
  std::string downloads = root.make_folder("home/Dl");
  std::string documents = root.make_folder("home/Docs");
  std::string desktop = root.make_folder("home/Desk");
  std::string profile_downloads = root / "home/Downloads";
  name_user_dirs(
      "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
  struct Step {
    std::string remove_before;  // the folder taken away before this scan
    std::string expected;
  };
  // Preference order shown by the steps: the download folder named in user-dirs.dirs, then the
  // profile's own Downloads, then Documents, then Desktop; each removal moves to the next.
  const Step steps[] = {
      {"", downloads},
      {downloads, ""},  // the profile's Downloads is made below, before this step
      {profile_downloads, documents},
      {documents, desktop},
  };
  for (const auto& [remove_before, expected_folder] : steps) {
    std::string expected = expected_folder;
    if (!remove_before.empty()) std::filesystem::remove_all(remove_before);
    // The profile's Downloads is made only at this step, after the named download folder has gone,
    // so it is taken only as the second choice.
    if (remove_before == downloads) expected = root.make_folder("home/Downloads");
    FolderScanResult result = scanner::quick_scan_downloads();
    EXPECT_EQ(result.folder, expected);
    // The streamed message is evaluated only when the expectation fails, so error is dereferenced
    // only when it holds a value.
    EXPECT_FALSE(result.error) << *result.error;
  }
}

// As xdg-user-dirs-update --set DOWNLOAD "$HOME/Dl\$x" writes it; the profile's own Downloads
// stands beside it, empty, and is not the one scanned.
TEST_F(QuickScan, ScansADownloadsFolderWhoseNameTheDesktopEscaped) {
  root.make_folder("home/Downloads");
  const std::string dangerous = root.write("home/Dl$x/evil.exe", DangerousScript);
  // The backslash escapes the dollar sign, so the name is read as a literal "$x" and no variable
  // is expanded.
  name_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Dl\\$x\"\n");
  FolderScanResult result = scanner::quick_scan_downloads();
  // home/Downloads exists too, but the named folder takes precedence.
  EXPECT_EQ(result.folder, root / "home/Dl$x");
  EXPECT_EQ(result.files_checked, 1u);
  EXPECT_EQ(result.dangerous_files, std::vector<std::string>{dangerous});
  EXPECT_FALSE(result.error);
}

TEST_F(QuickScan, GivesTheNoFolderRecordWhenNoCandidateExists) {
  // Documents is named but missing and no Downloads exists, so the record has an empty folder and
  // the no-folder error.
  name_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(to_compact_json(scanner::quick_scan_downloads()),
            "{\"folder\":\"\",\"files_checked\":0,\"dangerous_files\":[],\"results\":[],"
            "\"error\":\"Could not find a Downloads or Documents folder on this device.\"}");
}

}  // namespace
