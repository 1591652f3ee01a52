// A suite of cases that share one window session, and what such cases do with the page. The
// suite's SetUpTestSuite calls open_home(), puts into the home (and the environment) what the
// window should find, then calls start_window(); the base's TearDownTestSuite ends it all.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "window_probes.h"
#include "window_session.h"

class WindowSuite : public ::testing::Test {
 protected:
  static void open_home() {
    session_ = new WindowSession();
    home_ = &session_->home();
    proxy_ = &session_->proxy();
  }

  static void start_window() {
    auto started = session_->start();
    driver_ = &session_->driver();
    ASSERT_TRUE(started) << started.error();
  }

  static void TearDownTestSuite() {
    // The log goes with the scratch home: a suite that failed shows what the window and the
    // driver said, which is all there is to read of a page lost on a build machine.
    const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (session_ != nullptr && suite != nullptr && suite->failed_test_count() > 0) {
      std::cerr << "--- what the window and the driver wrote ---\n"
                << read_text(session_->log()) << "--- end of the window's log ---\n";
    }
    delete session_;
    session_ = nullptr;
    home_ = nullptr;
    proxy_ = nullptr;
    driver_ = nullptr;
  }

  // A case needs the window that the suite started.
  void SetUp() override {
    ASSERT_NE(session_, nullptr);
    ASSERT_TRUE(session_->started()) << session_->started().error();
  }

  static nlohmann::json run(const std::string& script, nlohmann::json args = {}) {
    auto value = driver_->run(script, std::move(args));
    EXPECT_TRUE(value) << value.error();
    return value ? *value : nlohmann::json();
  }

  static void click(const std::string& selector) {
    auto clicked = driver_->click(selector);
    ASSERT_TRUE(clicked) << selector << ": " << clicked.error();
  }

  static void choose_tab(const std::string& id) {
    auto chosen = ::choose_tab(*driver_, id);
    ASSERT_TRUE(chosen) << id << ": " << chosen.error();
  }

  static void type_into(const std::string& selector, const std::string& text) {
    auto cleared = driver_->clear(selector);
    ASSERT_TRUE(cleared) << selector << ": " << cleared.error();
    auto typed = driver_->type_into(selector, text);
    ASSERT_TRUE(typed) << selector << ": " << typed.error();
  }

  // Puts a text of several lines into a field at once, as pasting it would.
  static void paste_into(const std::string& selector, const std::string& text) {
    run("const [selector, text] = arguments; const field = document.querySelector(selector);"
        "field.value = text; field.dispatchEvent(new Event('input', {bubbles: true}));"
        "return true;",
        {selector, text});
  }

  // Whether the first element that the selector finds comes to show the expected text.
  static bool shows(const std::string& selector, const std::string& expected) {
    return eventually([&] {
      auto text = driver_->run(
          "const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null",
          {selector});
      return text && *text == expected;
    });
  }

  // The trimmed texts of every element that the selector finds, in document order.
  static nlohmann::json texts(const std::string& selector) {
    return run(
        "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())",
        {selector});
  }

  // invoke(cmd, args) through the page's bridge: {"ok": value} or {"err": message}.
  static nlohmann::json invoke(const std::string& command, const nlohmann::json& args) {
    auto outcome = driver_->invoke_in_page(command, args);
    EXPECT_TRUE(outcome) << outcome.error();
    return outcome ? *outcome : nlohmann::json();
  }

  // The back end's history, read as the page reads it.
  static nlohmann::json history() {
    auto entries = invoke_tool("get_scan_history", nlohmann::json::object());
    EXPECT_TRUE(entries) << entries.error();
    return entries ? *entries : nlohmann::json::array();
  }

  static inline WindowSession* session_ = nullptr;
  static inline ScratchHome* home_ = nullptr;
  static inline const SilentProxy* proxy_ = nullptr;
  static inline WebDriver* driver_ = nullptr;
};
