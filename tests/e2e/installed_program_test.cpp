// The program as a desktop gets it: `cmake --install` into a fresh prefix, the files that the
// desktop reads there, and the installed executable started from there under Xvfb while the
// source and build trees are out of its reach.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/build_settings.h"
#include "config/identity.h"
#include "platform/child_process.h"
#include "support/temp_folder.h"
#include "support/top_level_windows.h"
#include "support/window_home.h"
#include "window_probes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view WindowTitle = "Quorvane - AI-Powered Protection";
constexpr std::string_view Tagline = "AI-Powered Protection for You & Your Family";
const std::string Id(identity::identifier);
const std::vector<unsigned> ThemeIconSizes{16, 32, 48, 64, 128, 256};
constexpr unsigned EmbeddedIconSize = 128;  // the page's favicon.png

std::string icon_path(unsigned size) {
  const std::string folder = std::to_string(size) + "x" + std::to_string(size);
  return "share/icons/hicolor/" + folder + "/apps/" + Id + ".png";
}

platform::ChildOutput run(const std::string& program, const std::vector<std::string>& arguments) {
  auto child = platform::ChildProcess::start(program, arguments);
  if (!child) return {"", child.error(), -1};
  auto output = child->collect();
  if (!output) return {"", output.error(), -1};
  return *output;
}

std::string xml_text(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

// The installed program in a mount namespace of its own, in which the build and source trees
// are empty read-only folders: anything it still wanted from them would be missing.
class HiddenTreesProgram {
 public:
  // The exit status of a child that could not hide the trees (no right to make the namespace).
  static constexpr int CannotHideTrees = 77;

  HiddenTreesProgram(const std::string& program, const std::string& working_folder) {
    // Everything the child uses is made before the fork: after it only system calls follow.
    const std::string build = QUORVANE_BINARY_DIR, source = QUORVANE_SOURCE_DIR;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The build tree first: when it lies inside the source tree, hiding that covers it too.
    const unsigned long flags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", build.c_str(), "tmpfs", flags, nullptr) != 0 ||
        ::mount("tmpfs", source.c_str(), "tmpfs", flags, nullptr) != 0 ||
        ::chdir(working_folder.c_str()) != 0) {
      ::_exit(CannotHideTrees);
    }
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  ~HiddenTreesProgram() {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  HiddenTreesProgram(const HiddenTreesProgram&) = delete;
  HiddenTreesProgram& operator=(const HiddenTreesProgram&) = delete;

  // The exit code once the process has ended (128 + the signal when one ended it).
  std::optional<int> ended() {
    int status = 0;
    if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  // The program's window once it shows; nothing when the process ends or the time is up first.
  std::optional<unsigned long> wait_for_window() {
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline && !ended();
         std::this_thread::sleep_for(100ms)) {
      for (const platform::TopLevelWindow& window : platform::top_level_windows()) {
        if (window.title == WindowTitle && window.viewable) return window.id;
      }
    }
    return std::nullopt;
  }

  std::optional<int> wait_for_exit() {
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline && !ended();) {
      std::this_thread::sleep_for(100ms);
    }
    return ended();
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class InstalledProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempFolder;
    // Every install rule is of the default component; naming it makes the install write
    // install_manifest_Unspecified.txt, so a user's install_manifest.txt stays as it was.
    install_ = run(QUORVANE_CMAKE, {"--install", QUORVANE_BINARY_DIR, "--component", "Unspecified",
                                    "--prefix", prefix_->path()});
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(install_.exit_code, 0) << install_.standard_output << install_.standard_error;
  }

  static std::string installed(std::string_view relative) { return *prefix_ / relative; }

  // The keys of the installed desktop entry's one group.
  static std::map<std::string, std::string> desktop_entry() {
    std::map<std::string, std::string> keys;
    std::istringstream lines(read_text(installed("share/applications/" + Id + ".desktop")));
    for (std::string line; std::getline(lines, line);) {
      if (auto equals = line.find('='); equals != std::string::npos) {
        keys[line.substr(0, equals)] = line.substr(equals + 1);
      }
    }
    return keys;
  }

  // Starts the installed program from a scratch home outside both trees, with the desktop's
  // data folders `data_dirs`, and checks its window; `check` looks at the window.
  static void start_and_close(const std::string& data_dirs,
                              const std::function<void(unsigned long)>& check) {
    WindowHome home;
    ScopedEnvironment environment;
    environment.set("XDG_DATA_DIRS", data_dirs);
    HiddenTreesProgram program(installed("bin/quorvane"), home.root());
    std::optional<unsigned long> window = program.wait_for_window();
    if (program.ended() == HiddenTreesProgram::CannotHideTrees) {
      GTEST_SKIP() << "no private mount namespace here (it needs root) to hide the trees in";
    }
    ASSERT_TRUE(window) << "no window; the program ended with " << program.ended().value_or(-1);
    check(*window);
    platform::request_close(*window);
    EXPECT_EQ(program.wait_for_exit(), 0) << "the program does not end when its window closes";
  }

  static inline TempFolder* prefix_ = nullptr;
  static inline platform::ChildOutput install_;
};

TEST_F(InstalledProgram, HoldsExactlyTheProgramAndItsDesktopFiles) {
  std::vector<std::string> expected{"bin/quorvane", "share/applications/" + Id + ".desktop",
                                    "share/metainfo/" + Id + ".metainfo.xml"};
  for (unsigned size : ThemeIconSizes) expected.push_back(icon_path(size));
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_->path())) {
    if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), prefix_->path()));
  }
  std::ranges::sort(expected);
  std::ranges::sort(found);
  EXPECT_EQ(found, expected);
  const fs::perms permissions = fs::status(installed("bin/quorvane")).permissions();
  EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none);
}

TEST_F(InstalledProgram, DesktopEntryValidatesAndNamesTheWindowItStarts) {
  const std::string entry = installed("share/applications/" + Id + ".desktop");
  platform::ChildOutput validation = run(QUORVANE_DESKTOP_FILE_VALIDATE, {entry});
  EXPECT_EQ(validation.exit_code, 0) << validation.standard_output << validation.standard_error;
  for (std::string_view problem : {"error:", "warning:"}) {
    EXPECT_EQ(validation.standard_output.find(problem), std::string::npos)
        << validation.standard_output;
  }

  std::map<std::string, std::string> keys = desktop_entry();
  const std::pair<std::string, std::string> expected[] = {
      {"Type", "Application"},
      {"Name", std::string(identity::product_name)},
      {"Comment", std::string(Tagline)},
      {"Exec", "quorvane"},
      {"Icon", Id},
      {"Terminal", "false"},
      {"StartupWMClass", Id},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(keys[key], value) << key;
  std::vector<std::string> categories;
  std::istringstream list(keys["Categories"]);
  for (std::string category; std::getline(list, category, ';');) categories.push_back(category);
  for (std::string_view category : {"Security", "Utility"}) {
    EXPECT_NE(std::ranges::find(categories, category), categories.end()) << keys["Categories"];
  }
  // The command it runs is the installed program, found through PATH in the prefix's bin.
  EXPECT_TRUE(fs::exists(installed("bin/" + keys["Exec"])));
  EXPECT_TRUE(fs::exists(installed("share/icons/hicolor/256x256/apps/" + keys["Icon"] + ".png")));
}

TEST_F(InstalledProgram, MetadataValidatesAndCarriesTheBuildsVersionAndPublisher) {
  const std::string metadata = installed("share/metainfo/" + Id + ".metainfo.xml");
  platform::ChildOutput validation = run(QUORVANE_APPSTREAMCLI, {"validate", "--no-net", metadata});
  EXPECT_EQ(validation.exit_code, 0) << validation.standard_output << validation.standard_error;

  const std::string text = read_text(metadata);
  const std::string expected[] = {
      "<component type=\"desktop-application\">",
      "<id>" + Id + "</id>",
      "<name>" + std::string(identity::product_name) + "</name>",
      "<summary>" + xml_text(Tagline) + "</summary>",
      "<developer_name>" + xml_text(build_settings::publisher) + "</developer_name>",
      "<release version=\"" + std::string(identity::version) + "\"",
      "<launchable type=\"desktop-id\">" + Id + ".desktop</launchable>",
      "<url type=\"homepage\">" + xml_text(build_settings::home_page) + "</url>",
  };
  for (const std::string& part : expected) EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(InstalledProgram, IconsArePngsOfTheThemesSizes) {
  for (unsigned size : ThemeIconSizes) {
    std::optional<Picture> icon = decode_png(read_text(installed(icon_path(size))));
    ASSERT_TRUE(icon) << icon_path(size) << " is no PNG";
    EXPECT_EQ(icon->width, size) << icon_path(size);
    EXPECT_EQ(icon->height, size) << icon_path(size);
  }
}

TEST_F(InstalledProgram, StartsItsWindowFromThePrefixAloneWithTheThemeIcon) {
  const std::string startup_class = desktop_entry()["StartupWMClass"];
  start_and_close(installed("share") + ":/usr/share", [&](unsigned long window) {
    std::optional<WindowClass> names = window_class(window);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->class_name, startup_class);
    std::vector<std::pair<unsigned, unsigned>> theme_sizes;
    for (unsigned size : ThemeIconSizes) theme_sizes.emplace_back(size, size);
    std::vector<std::pair<unsigned, unsigned>> icon_sizes = window_icon_sizes(window);
    std::ranges::sort(icon_sizes);
    EXPECT_EQ(icon_sizes, theme_sizes);
    // The page is drawn from the executable alone: text and colours, not one blank colour.
    constexpr std::size_t Drawn = 16;
    bool drawn = false;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !drawn && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(200ms)) {
      drawn = window_colour_count(window, Drawn) >= Drawn;
    }
    EXPECT_TRUE(drawn) << "the window shows no page";
  });
}

TEST_F(InstalledProgram, KeepsTheEmbeddedIconWhenTheThemeLacksItsOwn) {
  start_and_close("/usr/share", [](unsigned long window) {
    using Size = std::pair<unsigned, unsigned>;
    EXPECT_EQ(window_icon_sizes(window),
              std::vector<Size>{Size(EmbeddedIconSize, EmbeddedIconSize)});
  });
}

}  // namespace
