/*
 * Starts a WebDriver server as a child process on a loopback port and speaks to it over HTTP, with
 * one curl request per call. The constructor spawns the server and polls it until it answers; the
 * destructor stops it and reaps it. open_session stores the session id, and get, post and remove
 * build every later path from it, so a session must be opened before those calls mean anything.
 * request unwraps each reply's "value" and turns transport failures, non-JSON bodies and WebDriver
 * error objects into a Failure. The element helpers first resolve a CSS selector to an element id,
 * then post the action.
 */
#include "web_driver.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// posix_spawn takes the environment explicitly, so passing environ hands the driver this process's
// variables unchanged.
extern char** environ;

namespace {

// The element reference's key, fixed by the WebDriver standard.
constexpr const char* ElementKey = "element-6066-11e4-a52e-4f735466cecf";

// A free loopback port, as the kernel hands one out.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 lets the kernel pick a free port; getsockname reads the chosen one back in
  // network byte order, which ntohs converts.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// curl's write callback appends each chunk to the std::string given through CURLOPT_WRITEDATA;
// returning the full byte count tells curl that every byte was taken.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

WebDriver::WebDriver(const std::string& log_path) {
  port_ = free_port();
  std::string port_option = "--port=" + std::to_string(port_);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The log file is truncated at each start, and the driver's standard output is discarded.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(QUORVANE_WEBDRIVER), port_option.data(), nullptr};
  if (posix_spawn(&driver_, QUORVANE_WEBDRIVER, &actions, nullptr, argv, environ) != 0) {
    // With driver_ at -1 the readiness loop never runs and the destructor has nothing to stop.
    driver_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Up to 100 tries, 100 ms apart, about 10 s in all; a try counts as answered once /status
  // returns a JSON object. The constructor returns either way.
  for (int attempt = 0; attempt < 100 && driver_ > 0; ++attempt) {
    if (request("GET", "/status", "")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

WebDriver::~WebDriver() {
  if (driver_ <= 0) return;
  kill(driver_, SIGTERM);
  // Reaping the child keeps it from being left as a zombie.
  waitpid(driver_, nullptr, 0);
}

Result<nlohmann::json> WebDriver::request(const char* method, const std::string& path,
                                          const std::string& body) {
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  std::string response;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The method is sent as custom text; only POST carries a body, and body outlives
  // curl_easy_perform because it is held by reference for the whole call.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // "*" keeps a proxy named in the environment from catching requests to 127.0.0.1.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  if (std::string_view(method) == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return Failure(curl_easy_strerror(code));
  // With exceptions off, bad text yields a discarded value instead of throwing.
  auto json = nlohmann::json::parse(response, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Failure("not JSON: " + response);
  // A reply without "value" gives JSON null, as does {"value":null}, which a successful click
  // returns.
  nlohmann::json value = json.value("value", nlohmann::json());
  // WebDriver errors arrive as {"value":{"error":...,"message":...}} and become "error: message".
  if (value.is_object() && value.contains("error")) {
    return Failure(value["error"].get<std::string>() + ": " + value.value("message", ""));
  }
  return value;
}

Result<void> WebDriver::start_session(const std::string& browser_binary) {
  return open_session({{"binary", browser_binary}, {"args", nlohmann::json::array()}});
}

Result<void> WebDriver::attach_session(const std::string& inspector_address) {
  return open_session({{"targetAddress", inspector_address}});
}

Result<void> WebDriver::open_session(const nlohmann::json& browser_options) {
  nlohmann::json capabilities = {
      {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", browser_options}}}}}};
  auto value = request("POST", "/session", capabilities.dump());
  if (!value) return Failure(value.error());
  // Every later command path is built from this id.
  session_ = (*value)["sessionId"].get<std::string>();
  return {};
}

Result<void> WebDriver::end_session() {
  auto value = request("DELETE", "/session/" + session_, "");
  if (!value) return Failure(value.error());
  return {};
}

Result<nlohmann::json> WebDriver::get(const std::string& command) {
  return request("GET", "/session/" + session_ + "/" + command, "");
}

Result<nlohmann::json> WebDriver::post(const std::string& command, const nlohmann::json& body) {
  return request("POST", "/session/" + session_ + "/" + command, body.dump());
}

Result<nlohmann::json> WebDriver::remove(const std::string& command) {
  return request("DELETE", "/session/" + session_ + "/" + command, "");
}

Result<nlohmann::json> WebDriver::run_async(const std::string& script, nlohmann::json args) {
  // The default {} argument is JSON null, but WebDriver requires an array of arguments.
  if (args.is_null()) args = nlohmann::json::array();
  return post("execute/async", {{"script", script}, {"args", args}});
}

Result<nlohmann::json> WebDriver::run(const std::string& script, nlohmann::json args) {
  if (args.is_null()) args = nlohmann::json::array();
  return post("execute/sync", {{"script", script}, {"args", args}});
}

Result<nlohmann::json> WebDriver::invoke_in_page(const std::string& command,
                                                 const nlohmann::json& args) {
  // Both resolution and rejection call done, so a refused command comes back as {"err":...} and
  // not as a driver error.
  return run_async(
      "const [cmd, args, done] = arguments;"
      "window.__QUORVANE__.invoke(cmd, args).then((v) => done({ok: v}),"
      " (e) => done({err: String(e)}));",
      {command, args});
}

Result<std::string> WebDriver::find_element(const std::string& css_selector) {
  auto element = post("element", {{"using", "css selector"}, {"value", css_selector}});
  if (!element) return Failure(element.error());
  // The element reply is an object keyed by the standard element key.
  return (*element)[ElementKey].get<std::string>();
}

Result<void> WebDriver::click(const std::string& css_selector) {
  auto id = find_element(css_selector);
  if (!id) return Failure(id.error());
  // The driver scrolls an element only until some of it shows; a button half hidden at the
  // bottom of the page's scrolling content would then be refused as not interactable.
  nlohmann::json element = nlohmann::json::object({{ElementKey, *id}});
  // Passed as an argument, the element reference reaches the script as the DOM element itself.
  auto scrolled =
      run("arguments[0].scrollIntoView({block: 'center'})", nlohmann::json::array({element}));
  if (!scrolled) return Failure(scrolled.error());
  auto clicked = post("element/" + *id + "/click", nlohmann::json::object());
  if (!clicked) return Failure(clicked.error());
  return {};
}

Result<void> WebDriver::type_into(const std::string& css_selector, const std::string& text) {
  auto id = find_element(css_selector);
  if (!id) return Failure(id.error());
  auto typed = post("element/" + *id + "/value", {{"text", text}});
  if (!typed) return Failure(typed.error());
  return {};
}

Result<void> WebDriver::clear(const std::string& css_selector) {
  auto id = find_element(css_selector);
  if (!id) return Failure(id.error());
  auto cleared = post("element/" + *id + "/clear", nlohmann::json::object());
  if (!cleared) return Failure(cleared.error());
  return {};
}

std::string base64_decode(const std::string& text) {
  // Standard alphabet only; any other character gives -1 and is skipped, so '=' padding and line
  // breaks are ignored.
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    int d = digit(c);
    if (d < 0) continue;
    // Each digit adds 6 bits, and a byte is emitted once 8 or more are waiting. Example "TWFu"
    // (19, 22, 5, 46): 1238 >> 4 gives 77 'M', 79237 >> 2 masked gives 97 'a', and 5071214 masked
    // gives 110 'n'.
    group = group << 6 | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  // Fewer than 8 leftover bits at the end are dropped.
  return bytes;
}
