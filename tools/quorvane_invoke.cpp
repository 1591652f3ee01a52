// quorvane-invoke: runs application commands through the same dispatch as the window.
//
//   quorvane-invoke NAME [JSON]   one command; the reply on standard output and exit 0, or the
//                                 rejection text on standard error and exit 1
//   quorvane-invoke               one request a line on standard input, {"cmd": NAME,
//                                 "args": VALUE}; one line a reply, {"ok": REPLY} or
//                                 {"err": TEXT}, and one a back-end event, {"event": NAME,
//                                 "payload": PAYLOAD}, as it happens
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "config/identity.h"
#include "lib/handle_invoke.h"
#include "platform/known_folders.h"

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

int run_lines(const AppHandle& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
        !request["cmd"].is_string()) {
      write_line(reply_line({false, "a request line is {\"cmd\": NAME, \"args\": VALUE}"}));
      continue;
    }
    nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
    write_line(reply_line(invoke(app, request["cmd"].get<std::string>(), std::move(args))));
  }
  return 0;
}

int run_one(const AppHandle& app, std::string name, const char* args_text) {
  auto args = nlohmann::json::parse(args_text, nullptr, false);
  if (args.is_discarded()) {
    std::fprintf(stderr, "the arguments are not valid JSON: %s\n", args_text);
    return 2;
  }
  InvokeReply reply = invoke(app, std::move(name), std::move(args));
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
