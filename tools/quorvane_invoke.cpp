// quorvane-invoke: runs application commands through the same dispatch as the window.
//
//   quorvane-invoke NAME [JSON]   one command; the reply on standard output and exit 0, or the
//                                 rejection text on standard error and exit 1
//   quorvane-invoke               one request a line on standard input, {"cmd": NAME,
//                                 "args": VALUE}; one line a reply, {"ok": REPLY} or
//                                 {"err": TEXT}, and one a back-end event, {"event": NAME,
//                                 "payload": PAYLOAD}, as it happens
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "ipc/request_json.h"
#include "lib/handle_invoke.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

namespace {

std::mutex output_lock;

void write_line(const std::string& line) {
  std::lock_guard lock(output_lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

AppHandle tool_app_handle() {
  AppHandle app;
  app.emit = [](const std::string& event, const std::string& payload_json) {
    std::string line = "{\"event\":";
    append_json_string(line, event);
    line += ",\"payload\":" + payload_json + "}";
    write_line(line);
  };
  app.app_config_folder = [] { return platform::app_config_folder(identity::identifier); };
  return app;
}

// Runs one command; the reply, or the bridge's rejection for a name that is no command.
InvokeReply invoke(const AppHandle& app, std::string name, nlohmann::json args) {
  std::optional<InvokeReply> reply;
  InvokeRequest request{std::move(name), std::move(args), false,
                        [&reply](InvokeReply r) { reply = std::move(r); }, app};
  std::string command = request.command;
  if (!handle_invoke(std::move(request))) return {false, "Command " + command + " not found"};
  if (!reply) return {false, "the command " + command + " gave no reply"};
  return *reply;
}

std::string reply_line(const InvokeReply& reply) {
  if (reply.success) return "{\"ok\":" + reply.body + "}";
  std::string line = "{\"err\":";
  append_json_string(line, reply.body);
  return line + "}";
}

// Standard input one line at a time, read in large blocks rather than a character at a time;
// a last line without its line break still counts.
class LineReader {
 public:
  std::optional<std::string_view> next() {
    for (;;) {
      if (const void* end =
              std::memchr(buffer_.data() + scanned_, '\n', buffer_.size() - scanned_)) {
        const std::size_t line_end = static_cast<const char*>(end) - buffer_.data();
        const std::string_view line(buffer_.data() + start_, line_end - start_);
        start_ = scanned_ = line_end + 1;
        return line;
      }
      scanned_ = buffer_.size();
      if (at_end_) break;
      fill();
    }
    if (start_ == buffer_.size()) return std::nullopt;
    const std::string_view last(buffer_.data() + start_, buffer_.size() - start_);
    start_ = scanned_ = buffer_.size();
    return last;
  }

 private:
  static constexpr std::size_t BlockBytes = 1 << 16;

  void fill() {
    buffer_.erase(0, start_);  // the lines handed out before are done with
    scanned_ -= start_;
    start_ = 0;
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + BlockBytes);
    ssize_t got;
    do {
      got = ::read(STDIN_FILENO, buffer_.data() + old_size, BlockBytes);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) at_end_ = true;
  }

  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes from start_ on already known to hold no line break
  bool at_end_ = false;
};

// The request's "cmd" when it is text; find answers end() for anything but an object.
std::optional<std::string> command_of(const nlohmann::json& request) {
  auto found = request.find("cmd");
  if (found == request.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

int run_lines(const AppHandle& app) {
  LineReader reader;
  while (auto line = reader.next()) {
    if (line->find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto request = parse_request_json(*line);
    std::optional<std::string> name = request ? command_of(*request) : std::nullopt;
    if (!name) {
      write_line(reply_line({false, "a request line is {\"cmd\": NAME, \"args\": VALUE}"}));
      continue;
    }
    // Moved, never copied: a copy of arguments nested a million deep would recurse as deep.
    nlohmann::json args = nlohmann::json::object();
    if (auto found = request->find("args"); found != request->end()) args = std::move(*found);
    write_line(reply_line(invoke(app, std::move(*name), std::move(args))));
  }
  return 0;
}

int run_one(const AppHandle& app, std::string name, const char* args_text) {
  auto args = parse_request_json(args_text);
  if (!args) {
    std::fprintf(stderr, "the arguments are not valid JSON: %s\n",
                 platform::valid_utf8(args_text).c_str());
    return 1;
  }
  InvokeReply reply = invoke(app, std::move(name), std::move(*args));
  if (reply.success) {
    write_line(reply.body);
    return 0;
  }
  std::fprintf(stderr, "%s\n", reply.body.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  AppHandle app = tool_app_handle();
  int status = argc > 1 ? run_one(app, argv[1], argc > 2 ? argv[2] : "{}") : run_lines(app);
  std::fflush(stdout);
  // Background work (a Live Guard watch) ends with the process, as it does in the window.
  _exit(status);
}
