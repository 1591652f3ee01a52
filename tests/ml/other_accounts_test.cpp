// What another account of the machine can place where the classifier's folder is kept: a link at
// the end of the user's own linked data folder, an ml folder of its own in a shared folder that
// holds the user's data, its own classifier and library in an ml folder open to all, and a FIFO
// that it swaps in for its classifier again and again. None of it is made, believed, hashed or
// loaded, and no status, statistics or photo check waits on it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ml/deepfake_check.h"
#include "ml/model_status.h"
#include "platform/sha256.h"
#include "support/other_accounts.h"
#include "support/picture_files.h"
#include "support/scratch_home.h"
#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string TestClassifier =
    std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/ml/red_blue_logits.onnx";

// Long enough for every round on a busy machine, short enough that a call that hangs fails.
constexpr std::chrono::seconds AnswerLimit{60};

std::string file_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The test classifier as the build would trust it: a copy of it verifies.
ml::ModelExpectation trusting_the_test_classifier() {
  const std::string bytes = file_bytes(TestClassifier);
  return {platform::sha256_hex(bytes), bytes.size()};
}

// What the status, the statistics' verification and the photo check make of the classifier's
// folder, `rounds` times over, as the child that runs them tells: each distinct answer once.
std::string classifier_answers(const std::string& photo, int rounds) {
  const ml::ModelExpectation expected = trusting_the_test_classifier();
  std::set<std::string> statuses;
  std::set<bool> verified;
  std::set<bool> classified;
  for (int round = 0; round < rounds; ++round) {
    statuses.insert(to_compact_json(ml::model_status(expected)));
    verified.insert(ml::model_installed_and_verified(expected));
    classified.insert(ml::analyze_deepfake(photo, expected).ml_used);
  }
  return json({{"status", statuses}, {"verified", verified}, {"classified", classified}}).dump();
}

// The answers where nothing of the classifier's is believed: all of it reads as not installed.
json nothing_installed() {
  const ml::ModelStatus none{false, false, false, false, 0, std::string(ml::NotInstalledText)};
  return {{"status", json::array({to_compact_json(none)})},
          {"verified", json::array({false})},
          {"classified", json::array({false})}};
}

class OtherAccountsMlFolder : public TwoAccountsTest {
 protected:
  void SetUp() override {
    TwoAccountsTest::SetUp();
    home_.write("photo.png", encode_png(make_picture(64, 64, [](std::size_t, std::size_t) {
                  return std::array<std::uint8_t, 3>{255, 0, 0};
                })));
  }

  // The classifier, the library and a FIFO to swap in, all the other account's, in `folder`.
  static void plant_classifier(const fs::path& folder) {
    fs::copy_file(TestClassifier, folder / "deepfake_vit.onnx");
    fs::copy_file(QUORVANE_ONNXRUNTIME_LIBRARY, folder / "libonnxruntime.so");
    ASSERT_EQ(::mkfifo((folder / "swap").c_str(), 0644), 0);
    for (const char* name : {"deepfake_vit.onnx", "libonnxruntime.so", "swap"}) {
      fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
      give_to(folder / name, OtherAccount);
    }
  }

  json answers_as_user(
      int rounds, const std::function<bool()>& prepare = [] { return true; }) {
    const std::string photo = home_.path("photo.png");
    return json::parse(answer_as_account(
        TestUserAccount, prepare, [&] { return classifier_answers(photo, rounds); }, AnswerLimit));
  }
};

// The user's data folder is a link of the user's into a shared folder, where another account's
// link stands at its end: no folder is made wherever that leads.
TEST_F(OtherAccountsMlFolder,
       ALinkOfAnotherAccountAtTheEndOfALinkedDataFolderMakesNoFolderWhereItLeads) {
  struct Case {
    const char* name;
    const char* data_folder;  // below the home
    bool named_by_xdg_data_home;
  };
  const Case cases[] = {
      {"~/.local/share", ".local/share", false},
      {"$XDG_DATA_HOME", "data", true},
  };
  home_.write("notes/keep", "the user's notes");
  fs::create_directories(home_.path(".local"));
  for (const Case& c : cases) {
    const fs::path end =
        shared_ / (std::string("u_") + fs::path(c.data_folder).filename().string());
    make_link(end, home_.path(c.data_folder), TestUserAccount);
    make_link(home_.path("notes"), end, OtherAccount);
  }
  give_home_to_user();
  const auto home_before = tree_of(home_.root());
  const auto machine_before = tree_of(machine_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool by_xdg = c.named_by_xdg_data_home;
    EXPECT_EQ(answers_as_user(1,
                              [by_xdg] {
                                if (!by_xdg) ::unsetenv("XDG_DATA_HOME");
                                return true;
                              }),
              nothing_installed());
    EXPECT_EQ(tree_of(home_.root()), home_before);
    EXPECT_EQ(tree_of(machine_.path()), machine_before);
  }
}

// Another account's classifier and library where the user's ml folder would be, as its own
// folder in a shared folder that holds the user's data, or in an ml folder of the user's that
// is open to all: never reported present, never hashed, never loaded, and no call waits while
// that account swaps a FIFO in for its classifier again and again.
TEST_F(OtherAccountsMlFolder, AClassifierOfAnotherAccountIsNeverTakenNorWaitedFor) {
  struct Case {
    const char* name;
    // Readies the user's data folder and returns the ml folder that holds the planted files.
    fs::path (*place)(const ScratchHome& home, const fs::path& shared);
  };
  const Case cases[] = {
      {"another account's ml folder in a shared folder that holds the user's data",
       [](const ScratchHome& home, const fs::path& shared) {
         fs::create_directories(home.path("data"));
         make_link(shared, home.path("data/Quorvane"), TestUserAccount);
         const fs::path folder = shared / "ml";
         fs::create_directories(folder);
         give_to(folder, OtherAccount);
         return folder;
       }},
      {"the user's own ml folder, open to all and sticky",
       [](const ScratchHome& home, const fs::path&) {
         const fs::path folder = home.path("data/Quorvane/ml");
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
         return folder;
       }},
  };
  constexpr int SwappingRounds = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder machine;
    fs::permissions(machine.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path shared = make_sticky_shared_folder(machine, "tmp");
    const fs::path folder = c.place(home_, shared);
    give_home_to_user();
    plant_classifier(folder);
    const auto machine_before = tree_of(machine.path());
    const auto home_before = tree_of(home_.root());

    EXPECT_EQ(answers_as_user(1), nothing_installed());
    EXPECT_EQ(tree_of(machine.path()), machine_before);
    EXPECT_EQ(tree_of(home_.root()), home_before);

    const pid_t swapper = exchange_without_end(folder, {{"deepfake_vit.onnx", "swap"}});
    json swapping;
    EXPECT_NO_THROW(swapping = answers_as_user(SwappingRounds)) << "a call waited on the FIFO";
    kill_and_wait(swapper);
    EXPECT_EQ(swapping, nothing_installed());

    fs::remove_all(home_.path("data"));
  }
}

}  // namespace
