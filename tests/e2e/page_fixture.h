// A suite of cases that share one window of the test build, started in a scratch home where
// the page's update check reaches nothing, and what every such case does with the page.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "support/scratch_home.h"
#include "web_driver.h"
#include "window_probes.h"

class PageFixture : public ::testing::Test {
 protected:
  // For SetUpTestSuite, after the suite has put into the home what the window should find.
  static void start_window() {
    proxy_ = new SilentProxy();
    driver_ = new WebDriver(home_->path("window.log"));
    auto started = driver_->start_page_session(QUORVANE_AUTOMATION_EXECUTABLE);
    ASSERT_TRUE(started) << started.error();
  }

  // For TearDownTestSuite: closes the window and removes the home.
  static void end_window() {
    if (driver_ != nullptr) (void)driver_->end_session();
    delete driver_;
    driver_ = nullptr;
    delete proxy_;
    proxy_ = nullptr;
    delete home_;
    home_ = nullptr;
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

  static void choose_tab(const std::string& id) { click(".tab-bar button[data-tab='" + id + "']"); }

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

  // The text of the first element that the selector finds, once it shows the expected one.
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

  // The back end's history, read as the page reads it.
  static nlohmann::json history() {
    auto entries = invoke_tool("get_scan_history", nlohmann::json::object());
    EXPECT_TRUE(entries) << entries.error();
    return entries ? *entries : nlohmann::json::array();
  }

  static inline ScratchHome* home_ = nullptr;
  static inline SilentProxy* proxy_ = nullptr;
  static inline WebDriver* driver_ = nullptr;
};
