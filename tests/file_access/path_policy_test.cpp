/*
 * Checks the scan-path policy, the head reader and the text view against fixed inputs.
 * validate_scan_path must give exactly the expected refusal text, or the canonical path when it
 * accepts. read_file_head must keep to the size limit and the head size and pass on the platform's
 * error texts. printable_text and holds_non_text must treat each byte value alike wherever it
 * stands. The PathPolicy fixture makes a scratch home at home/ann and points the environment's
 * home at it before each case, so the system-folder rules can be tried both inside and outside
 * that home.
 */
#include "file_access/path_policy.h"
#include "file_access/file_head.h"
#include "file_access/printable_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scan_test_support.h"

namespace {

using file_access::printable_text;
using file_access::validate_scan_path;

// The first min(size, MaxHeadBytes) bytes of the file at `path`, read as the analyses read
// them: through the held file and its metadata.
Result<std::string> read_file_head(std::string_view path) {
  auto file = platform::ResolvedPath::resolve(path);
  if (!file) return Failure(file.error());
  auto info = file->info();
  if (!info) return Failure(info.error());
  // Each step's failure is passed on with its text unchanged, so the tests can compare exact
  // messages such as "Not a regular file" or the platform's error text.
  auto head = file_access::read_file_head(*file, *info);
  if (!head) return Failure(head.error());
  return std::move(head->bytes);
}

// expect() reads an empty refusal as "accepted", so no real refusal text may be empty.
constexpr const char* Accepted = "";

// Pads `path` with "./" components (and one "/" if the padding is odd) to exactly `bytes` bytes,
// so that it still names the same file.
std::string padded_to(const std::string& path, std::size_t bytes) {
  auto slash = path.rfind('/');
  std::string folder = path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  std::string padding;
  // Example: "/t/a.exe" (8 bytes) padded to 11 leaves 3 missing; being odd, that gives "/" and
  // then "./", so the result is "/t//./a.exe", which is 11 bytes. `bytes` must be at least
  // path.size(), and the path must contain a slash.
  std::size_t missing = bytes - path.size();
  if (missing % 2 == 1) padding += "/";
  while (padding.size() < missing) padding += "./";
  return folder + "/" + padding + name;
}

class PathPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every case runs with this folder as the user's home, so paths under it are judged as the
    // user's own files.
    home_ = temp_.make_folder("home/ann");
    environment_.use_home(home_);
  }

  // The refusal text, or "" when the path is accepted (then the canonical path must be
  // `canonical`).
  void expect(const std::string& path, const std::string& refusal,
              const std::string& canonical = {}) {
    auto result = validate_scan_path(path);
    if (refusal.empty()) {
      ASSERT_TRUE(result.has_value()) << path << ": " << result.error();
      // An empty `canonical` skips the comparison and checks only that the path was accepted.
      if (!canonical.empty()) {
        EXPECT_EQ(*result, canonical) << path;
      }
    } else {
      ASSERT_FALSE(result.has_value()) << path << " was accepted as " << *result;
      EXPECT_EQ(result.error(), refusal) << path;
    }
  }

  TempFolder temp_;
  ScopedEnvironment environment_;
  std::string home_;
};

TEST_F(PathPolicy, RefusesInTheOrderOfItsTests) {
  std::string file = temp_.write("home/ann/Downloads/a.exe", "x");
  std::string wide = temp_.write("home/ann/Downloads/\xc3\xa9.txt", "x");
  std::string tabbed = temp_.write("home/ann/Downloads/a\tb.txt", "x");
  std::string icon = temp_.write("home/ann/icon.png", "x");
  struct Case {
    std::string path;
    std::string refusal;
  };
  // A path that breaks two rules gets the refusal of the earlier test. For example, 1025 line
  // feeds are "too long" rather than invalid characters, and "\\server\con.txt" is refused as UNC,
  // not as a reserved name. A tab passes while line feed, carriage return and 0x01 do not, and
  // 0x7f and 0xff pass the character test and fail only at existence.
  const Case cases[] = {
      {"", "Empty path"},
      {padded_to(file, 1024), Accepted},
      {padded_to(file, 1025), "Path too long"},
      {padded_to(wide, 1024), Accepted},  // the two bytes of é both count
      {padded_to(wide, 1025), "Path too long"},
      {std::string(1025, '\n'), "Path too long"},
      {tabbed, Accepted},
      {file + "\n", "Path contains invalid characters"},
      {file + "\r", "Path contains invalid characters"},
      {"/tmp/a\x01", "Path contains invalid characters"},
      {"/tmp/no-such-\x7f\xff", "Path does not exist or is not accessible"},
      {"\\\\server\\share\\a.txt", "UNC / device paths are not allowed"},
      {"\\\\.\\PhysicalDrive0", "UNC / device paths are not allowed"},
      {"\\\\", "UNC / device paths are not allowed"},
      {"\\\\?", "UNC / device paths are not allowed"},
      {"\\\\?\\C:\\Users\\ann\\a.txt", "Path does not exist or is not accessible"},
      {"\\", "Path does not exist or is not accessible"},
      {"C:\\Users\\ann\\con.txt", "Reserved device name in path"},
      {"C:\\Users\\ann\\COM1\\a.txt", "Reserved device name in path"},
      {"D:\\lpt1.log", "Reserved device name in path"},
      {"/nowhere/nul.log", "Reserved device name in path"},
      {"/nowhere/Aux.c", "Reserved device name in path"},
      {"/nowhere/com10.dat", "Reserved device name in path"},
      {"/nowhere/lpt2/x", "Reserved device name in path"},
      {"\\\\server\\con.txt", "UNC / device paths are not allowed"},
      {"/nowhere/annul.txt", "Path does not exist or is not accessible"},
      {"/nowhere/falcon.doc", "Path does not exist or is not accessible"},
      {"/nowhere/telecom1.txt", "Path does not exist or is not accessible"},
      {"/nowhere/com3", "Path does not exist or is not accessible"},
      {"/nowhere/lpt9.txt", "Path does not exist or is not accessible"},
      {"/nowhere/con", "Path does not exist or is not accessible"},
      {icon, Accepted},
      {home_ + "/missing.exe", "Path does not exist or is not accessible"},
  };
  for (const auto& c : cases) expect(c.path, c.refusal);
}

TEST_F(PathPolicy, ReturnsThePlatformsCanonicalPath) {
  std::string file = temp_.write("home/ann/Downloads/Report.PDF", "x");
  std::filesystem::create_symlink(file, home_ + "/link.pdf");
  expect(home_ + "/Downloads/../Downloads/./Report.PDF", Accepted, file);
  expect(home_ + "/link.pdf", Accepted, file);
  // The relative form is taken from the current folder, so the policy must resolve it against the
  // same folder to reach the same file.
  std::string relative = std::filesystem::relative(file).string();
  expect(relative, Accepted, file);
  // A name that is not UTF-8 is reached through the text it is shown as.
  std::string odd = temp_.write("home/ann/Downloads/odd\xff\\.txt", "x");
  // The shown text writes the byte 0xff as \xFF and doubles the backslash that is part of the
  // name.
  expect(home_ + "/Downloads/odd\\xFF\\\\.txt", Accepted, odd);
}

TEST_F(PathPolicy, RefusesSystemFoldersOfBothGroups) {
  // The Windows group is written with backslashes; here they can only stand inside a name.
  const char* windows_fragments[] = {"\\Windows\\",
                                     "\\Program Files\\",
                                     "\\Program Files (x86)\\",
                                     "\\ProgramData\\",
                                     "\\System32\\",
                                     "\\SysWOW64\\",
                                     "\\boot\\",
                                     "$Recycle.Bin",
                                     "\\WINNT\\",
                                     "\\Recovery\\",
                                     "\\EFI\\"};
  for (const char* fragment : windows_fragments) {
    // On this platform a backslash is just a name character, so each fragment lands inside one
    // file name in Downloads and is still refused: the Windows group is matched on the path's
    // text.
    std::string file = temp_.write(std::string("home/ann/Downloads/x") + fragment + "y.exe", "x");
    expect(file, "Scanning system directories is not permitted");
  }
  // "$recycle.bin" needs no separators around it; the others do.
  expect(temp_.write("home/ann/$RECYCLE.BIN/x", "x"),
         "Scanning system directories is not permitted");
  // Without backslashes around it, "Windows" as a real folder name does not match, and neither
  // does a fragment whose backslash is not followed by the closing one.
  expect(temp_.write("home/ann/Windows/notepad.exe", "x"), Accepted);
  expect(temp_.write("home/ann/x\\windowsy.exe", "x"), Accepted);

  const char* system_paths[] = {"/etc/hostname",     "/usr/bin/env", "/usr/lib/os-release",
                                "/proc/self/status", "/dev/null",    "/sys/kernel"};
  for (const char* path : system_paths) {
    // Paths that this machine lacks are skipped, since a missing path would get the existence
    // refusal instead.
    if (!std::filesystem::exists(path)) continue;
    expect(path, "Scanning system directories is not permitted");
  }
  std::string outside_home = temp_.write("home/bob/x.exe", "x");
  // The path holds "/home/" and lies outside the user's home, so the Unix group refuses it.
  expect(outside_home, "Scanning system directories is not permitted");
  for (const char* folder : {"bin", "sbin", "etc", "var", "dev", "Library", "usr/lib"}) {
    // Folders named like system ones are refused even inside the user's home.
    std::string file = temp_.write(std::string("home/ann/") + folder + "/tool", "x");
    expect(file, "Scanning system directories is not permitted");
  }
}

TEST_F(PathPolicy, ALinkIntoASystemFolderIsRefused) {
  temp_.make_folder("home/ann/Documents");
  std::filesystem::create_symlink("/etc/hostname", home_ + "/Documents/settings");
  // The link is followed before the folder test, so its own name and place in the home do not
  // matter; only the target counts.
  expect(home_ + "/Documents/settings", "Scanning system directories is not permitted");
  std::filesystem::create_symlink("/etc/hostname", home_ + "/Documents/notepad.exe");
  expect(home_ + "/Documents/notepad.exe", "Scanning system directories is not permitted");
}

TEST_F(PathPolicy, TheUsersOwnHomeIsNotASystemFolder) {
  // Every path here contains "/home/", which the Unix group refuses outside the user's home.
  struct Case {
    std::string relative;
    std::string refusal;
  };
  const Case cases[] = {
      {"Downloads/x.exe", Accepted},
      {"Documents/Var Notes/a.txt", Accepted},  // "/var notes/" is not "/var/"
      {"projects/home/a.txt", "Scanning system directories is not permitted"},
      {"bin/tool", "Scanning system directories is not permitted"},
      {"Downloads/etc/x", "Scanning system directories is not permitted"},
  };
  for (const auto& c : cases) expect(temp_.write("home/ann/" + c.relative, "x"), c.refusal);
  // The home itself is accepted, and its canonical form is the scratch folder.
  expect(home_, Accepted, home_);

  // A home reached through a link is canonicalised before the comparison.
  std::filesystem::create_symlink(home_, temp_ / "home-link");
  // HOME now names a link; the policy must resolve it to the same folder as the path being tested,
  // or every case below would fall outside the home.
  environment_.set("HOME", temp_ / "home-link");
  expect(home_ + "/Downloads/x.exe", Accepted);

  // Without HOME the home is the account's own, which does not hold this folder: the whole
  // path is tested.
  environment_.unset("HOME");
  expect(home_ + "/Downloads/x.exe", "Scanning system directories is not permitted");
}

TEST_F(PathPolicy, AFolderPassesButIsNotARegularFile) {
  std::string folder = temp_.make_folder("home/ann/Downloads");
  // The policy accepts a folder; only the head reader refuses it, for not being a regular file.
  expect(folder, Accepted, folder);
  auto head = read_file_head(folder);
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), "Not a regular file");
}

std::string sparse_file(const TempFolder& temp, const std::string& name, off_t size) {
  std::string path = temp / name;
  // ftruncate sets the size without writing data, so the cases of hundreds of megabytes cost no
  // writing.
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

TEST(ReadFileHead, ReadsAtMostFiveMebibytesOfFilesUpToTheLimit) {
  TempFolder temp;
  struct Case {
    std::uint64_t size;
    std::string refusal;
    std::size_t head_bytes;
  };
  // A file up to MaxScanFileSize is read up to min(size, MaxHeadBytes): 7'000'000 bytes give
  // 5'242'880 (5 × 1048576). One byte over the limit is refused with no head at all.
  const Case cases[] = {
      {0, "", 0},
      {10, "", 10},
      {7'000'000, "", 5'242'880},
      {file_access::MaxHeadBytes, "", file_access::MaxHeadBytes},
      {file_access::MaxScanFileSize, "", file_access::MaxHeadBytes},
      {file_access::MaxScanFileSize + 1, "File exceeds 500 MB safety limit", 0},
      {600'000'000, "File exceeds 500 MB safety limit", 0},
  };
  for (const auto& c : cases) {
    std::string path = sparse_file(temp, "f" + std::to_string(c.size), static_cast<off_t>(c.size));
    auto head = read_file_head(path);
    if (c.refusal.empty()) {
      ASSERT_TRUE(head.has_value()) << c.size << ": " << head.error();
      EXPECT_EQ(head->size(), c.head_bytes) << c.size;
    } else {
      ASSERT_FALSE(head.has_value()) << c.size;
      EXPECT_EQ(head.error(), c.refusal);
    }
  }
}

TEST(ReadFileHead, ReturnsTheFirstBytesThemselves) {
  TempFolder temp;
  std::string contents;
  // 898779 repetitions make 6291453 bytes, more than one head, so the head must be exactly the
  // first MaxHeadBytes of them.
  for (int i = 0; i < 6 * 1048576 / 7; ++i) contents += "abcdefg";
  auto head = read_file_head(temp.write("big.bin", contents));
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(*head, contents.substr(0, file_access::MaxHeadBytes));
  EXPECT_EQ(read_file_head(temp.write("small.txt", "0123456789")).value(), "0123456789");
}

TEST(ReadFileHead, ReportsThePlatformErrorAndRefusesSpecialFiles) {
  TempFolder temp;
  auto missing = read_file_head(temp / "missing");
  ASSERT_FALSE(missing.has_value());
  // The text is the platform's message followed by its error number in parentheses.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A FIFO with no writer would block an open for reading; it is refused before that.
  std::string fifo = temp / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto from_fifo = read_file_head(fifo);
  ASSERT_FALSE(from_fifo.has_value());
  EXPECT_EQ(from_fifo.error(), "Not a regular file");

  // Root ignores file modes, so the refusal can only be seen under another user.
  if (::geteuid() != 0) {
    std::string locked = temp.write("locked", "x");
    ::chmod(locked.c_str(), 0);
    auto denied = read_file_head(locked);
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
  }
}

TEST(PrintableText, KeepsTheLengthAndLowerCasesOnlyAsciiCapitals) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("MZ\x90\0Hello", 9), "mz  hello"},
      {"", ""},
      {"\t\r\n", "   "},
      {"\xc3\x89t\xc3\xa9", "  t  "},
      {" ~\x7f\x1f@[`{", " ~  @[`{"},
      {"ABCXYZ abcxyz 09", "abcxyz abcxyz 09"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.input), c.expected) << c.input;
}

// Tab, line feed, carriage return and 32 to 126 are plain text, wherever they stand among the
// blocks the test takes at once and the bytes after the last block.
TEST(PrintableText, TellsAByteThatIsNotPlainTextAtEveryPosition) {
  // Tab, line feed, carriage return and the 95 values from 32 to 126 make 98 text values, which
  // must match TextByteValues.
  std::size_t text_values = 0;
  for (int value = 0; value < 256; ++value) {
    const bool text =
        value == '\t' || value == '\n' || value == '\r' || (value >= 32 && value <= 126);
    text_values += text;
    // The sizes place the odd byte before, at and after the 16-byte mark, and within 40 bytes.
    for (std::size_t size : {1, 15, 16, 17, 40}) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string bytes(size, 'a');
        bytes[at] = static_cast<char>(value);
        EXPECT_EQ(file_access::holds_non_text(bytes.data(), size), !text)
            << value << " at " << at << " of " << size;
      }
    }
  }
  // An empty stretch holds nothing that is not text.
  EXPECT_FALSE(file_access::holds_non_text("", 0));
  EXPECT_EQ(text_values, file_access::TextByteValues);
}

TEST(PrintableText, TreatsEveryByteValueAlikeAtEveryPosition) {
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  // Shifts of 0 to 8 bytes move the 256 values across different offsets from an aligned start, and
  // the values appear twice so that each one also stands deeper in the input.
  for (std::size_t shift = 0; shift < 9; ++shift) {
    std::string input = std::string(shift, 'Q') + all + all;
    std::string expected = input;
    for (char& c : expected) {
      auto byte = static_cast<unsigned char>(c);
      // Here tab, line feed and carriage return become blanks too, unlike in holds_non_text; only
      // capitals A to Z change case, by adding 32.
      c = byte < 32 || byte > 126      ? ' '
          : byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32)
                                       : c;
    }
    EXPECT_EQ(printable_text(input), expected) << "shifted by " << shift;
  }
}

}  // namespace
