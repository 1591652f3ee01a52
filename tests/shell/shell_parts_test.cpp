// The shell's pure parts: paths from a drop's URIs, the event delivery script and the count of
// page reloads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/drag_drop.h"
#include "shell/event_hub.h"
#include "shell/page_reloads.h"
#include "shell/page_scripts.h"

namespace {

TEST(DragDrop, TakesLocalPathsFromFileUrisOnly) {
  std::vector<std::string> uris{"file:///tmp/a%20b.txt", "https://example.com/x",
                                "file:///home/user/%C3%A9t%C3%A9.pdf", "file://remote-host/x",
                                "not a uri"};
  EXPECT_EQ(shell::paths_from_uris(uris),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/user/été.pdf"}));
  EXPECT_TRUE(shell::paths_from_uris({}).empty());
}

TEST(EventHub, DeliversThePayloadToThePageCallback) {
  EXPECT_EQ(shell::event_delivery_script(7, "auto-scan-result", 3, R"({"path":"/a \"b\""})"),
            R"(window.__QUORVANE_IPC__.run_callback(7, {"event":"auto-scan-result","id":3,)"
            R"("payload":{"path":"/a \"b\""}}))");
}

// One call with one JSON string argument, whose text is the batch of [callback, value] pairs.
TEST(EventHub, HandsABatchToThePageAsOneJsonText) {
  const std::string script =
      shell::batched_delivery_script({{7, "auto-scan-result", 3, R"({"path":"/a \"b\" \\ c"})"},
                                      {9, "new-file-detected", 4, "null"}});
  const std::string call = "window.__QUORVANE_IPC__.run_callbacks(";
  ASSERT_TRUE(script.starts_with(call) && script.ends_with(")")) << script;
  const auto argument =
      nlohmann::json::parse(script.substr(call.size(), script.size() - call.size() - 1));
  ASSERT_TRUE(argument.is_string()) << script;
  EXPECT_EQ(nlohmann::json::parse(argument.get<std::string>()), nlohmann::json::parse(R"([
      [7, {"event": "auto-scan-result", "id": 3, "payload": {"path": "/a \"b\" \\ c"}}],
      [9, {"event": "new-file-detected", "id": 4, "payload": null}]])"));
}

TEST(EventHub, GathersEmittedEventsUntilTheyAreTakenInOrder) {
  shell::PendingEvents pending;
  EXPECT_TRUE(pending.add("new-file-detected", R"({"path":"/a"})"));
  EXPECT_FALSE(pending.add("auto-scan-result", R"({"path":"/a"})"));
  const std::vector<std::pair<std::string, std::string>> expected{
      {"new-file-detected", R"({"path":"/a"})"}, {"auto-scan-result", R"({"path":"/a"})"}};
  EXPECT_EQ(pending.take(), expected);
  EXPECT_TRUE(pending.take().empty());
  EXPECT_TRUE(pending.add("new-file-detected", R"({"path":"/b"})"));
}

TEST(PageScripts, TheBridgeCarriesTheInvokeKeyOnce) {
  std::string script = shell::bridge_script("0123456789abcdefghij");
  EXPECT_NE(script.find("const key = '0123456789abcdefghij';"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

// A reload is refused while MaxReloads others stand within the span before it; a refused one
// is not counted, so reloads are allowed again as the earlier ones age.
TEST(PageReloads, AllowsAFewWithinTheSpanThenRefusesUntilTheEarliestAge) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds at;
    bool allowed;
  };
  const Case cases[] = {
      {milliseconds(0), true},      {milliseconds(1000), true},   {milliseconds(2000), true},
      {milliseconds(3000), false},  {milliseconds(59999), false}, {milliseconds(60000), true},
      {milliseconds(60500), false}, {milliseconds(61000), true},  {milliseconds(200000), true},
  };
  shell::PageReloads reloads;
  const auto start = shell::PageReloads::Clock::time_point{};
  for (const Case& c : cases) {
    EXPECT_EQ(reloads.allow(start + c.at), c.allowed) << c.at.count() << " ms";
  }
}

}  // namespace
