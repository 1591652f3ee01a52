/*
 * Receives the page's IPC calls by two routes, a custom-scheme HTTP request and a script message
 * with reply. Each call must carry the process's invoke key; its command name and JSON payload are
 * then handed to dispatch_call. The answer comes back through a resolver built by
 * once_on_main_loop, which lets only the first answer through and sends it on the main loop,
 * keeping references on the WebKit objects until then. HTTP requests are also checked for the
 * page's origin and method, and they are answered with CORS headers that name that origin.
 */
#include "shell/ipc_bridge.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

#include "ipc/json_writer.h"
#include "ipc/request_json.h"
#include "shell/page_scripts.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The largest body an IPC request may carry.
constexpr gsize MaxIpcBodyBytes = 64 * 1024 * 1024;

// Listed in the preflight answer so that the page may send these headers with its POST.
constexpr std::string_view AllowedHeaders =
    "Content-Type, Quorvane-Invoke-Key, Quorvane-Command, Quorvane-Callback, Quorvane-Error";

// Takes an extra reference and returns a shared_ptr that drops it again, so every copy captured by
// a callback keeps the object alive until the last copy goes.
template <class T>
std::shared_ptr<T> hold(T* object) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [](T* o) { g_object_unref(o); });
}

// Copies the body into GBytes, wraps it in a memory input stream and answers with the status and
// content type, the page origin as the allowed origin, and any extra headers, in the order given.
void finish(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
            std::string body, std::initializer_list<std::pair<const char*, std::string>> headers) {
  gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* response_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(response_headers, "Access-Control-Allow-Origin",
                              std::string(PageOrigin).c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(response_headers, name, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, response_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, guint status, std::string message) {
  finish(request, status, "text/plain", std::move(message), {});
}

// The bytes as a text, releasing them.
std::string take_bytes(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty GBytes may give a null data pointer, so size zero builds an empty string without
  // reading from it.
  std::string text = size == 0 ? std::string() : std::string(data, size);
  g_bytes_unref(bytes);
  return text;
}

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = soup_message_headers_get_one(headers, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The web view sends no Origin header for a request to the page's own origin; its Referer then
// names the page.
bool from_page(SoupMessageHeaders* headers) {
  // A present Origin header decides on its own: a wrong Origin is refused even when the Referer
  // names the page.
  if (auto origin = header(headers, "Origin")) return *origin == PageOrigin;
  auto referer = header(headers, "Referer");
  // The slash after the origin stops an origin that merely begins with the same text from passing.
  return referer && referer->starts_with(std::string(PageOrigin) + "/");
}

// Returns an empty text when the request has no body, and nothing on a read error or once the
// total would pass MaxIpcBodyBytes; a body of exactly the limit is accepted.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string bytes;
  if (body == nullptr) return bytes;
  char buffer[16384];
  while (true) {
    // Blocking reads in chunks of 16384 bytes; a result of zero means the stream has ended.
    gssize got = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
    if (got < 0 || bytes.size() + static_cast<gsize>(got) > MaxIpcBodyBytes) {
      g_object_unref(body);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(body);
  return bytes;
}

// Every reply goes out once, on the main loop, whichever thread the command answers from. What
// `send` holds of WebKit is released there too, never on the command thread; a reply that
// comes after the window has closed is dropped.
InvokeResolver once_on_main_loop(ShellState& shell, std::function<void(InvokeReply)> send) {
  struct Pending {
    std::atomic<bool> answered{false};
    std::function<void(InvokeReply)> send;
  };
  // The deleter sends the deletion to the main loop, so send and the WebKit objects it captures
  // are destroyed there, even when the last copy is dropped on the command thread.
  std::shared_ptr<Pending> pending(new Pending{.send = std::move(send)}, [](Pending* done) {
    run_on_main_loop([done] { delete done; });
  });
  ShellState* state = &shell;
  return [pending, state](InvokeReply reply) {
    // exchange lets only the first caller through; every later reply, from any thread, returns
    // here without effect.
    if (pending->answered.exchange(true)) return;
    run_on_main_loop([pending, state, reply = std::move(reply)] {
      // A null web_view stands for a closed window. The reply is then dropped, while pending is
      // still freed through its deleter.
      if (state->web_view != nullptr) pending->send(reply);
    });
  };
}

// A success body is already JSON and goes out as it is. A failure message is quoted as a JSON
// string, so the text not found becomes "not found" with its quotes.
std::string reply_body(const InvokeReply& reply) {
  if (reply.success) return reply.body;
  std::string text;
  append_json_string(text, reply.body);
  return text;
}

// No response is sent. The request gets an extra reference and waits in shell.unanswered, so the
// page's request stays open.
void refuse_wrong_key(ShellState& shell, WebKitURISchemeRequest* request) {
  std::fprintf(stderr, "quorvane: dropped an IPC request with a wrong invoke key\n");
  g_object_ref(request);
  shell.unanswered.push_back(request);
}

std::optional<nlohmann::json> parse_payload(const std::string& body) {
  // An empty body counts as an empty object, so a call without arguments needs no body.
  if (body.empty()) return nlohmann::json::object();
  return parse_request_json(body);
}

gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  auto text_of = [message](const char* key) -> std::optional<std::string> {
    JSCValue* value = jsc_value_object_get_property(message, key);
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
      // As bytes, since a text may hold U+0000, where a C string would end.
      text = take_bytes(jsc_value_to_string_as_bytes(value));
    }
    g_object_unref(value);
    return text;
  };
  // This is checked before anything else is read. A non-object message, a missing key or any key
  // mismatch drops the message.
  if (!jsc_value_is_object(message) || text_of("key") != shell.invoke_key) {
    // Dropped, not held: WebKit then settles the page's promise with `undefined`, which the
    // bridge never takes for an answer, and a flood of such messages costs nothing.
    std::fprintf(stderr, "quorvane: dropped an IPC message with a wrong invoke key\n");
    return TRUE;
  }
  auto command = text_of("cmd");
  auto body = text_of("body");
  auto payload = body ? parse_payload(*body) : std::nullopt;
  // A missing or non-string command or body, or a body that is not JSON, gets an error reply; an
  // empty body string passes as an empty object.
  if (!command || !payload) {
    webkit_script_message_reply_return_error_message(reply, "malformed IPC message");
    return TRUE;
  }
  // The reply and the JS context get extra references, so the resolver can answer later on the
  // main loop after this handler has returned.
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  std::shared_ptr<JSCContext> context = hold(jsc_value_get_context(message));
  dispatch_call(shell, *command, std::move(*payload), false,
                once_on_main_loop(shell, [held, context](InvokeReply answer) {
                  if (answer.success) {
                    // A success body goes back to the page as a JS string value, not as a parsed
                    // object.
                    JSCValue* value = jsc_value_new_string(context.get(), answer.body.c_str());
                    webkit_script_message_reply_return_value(held.get(), value);
                    g_object_unref(value);
                  } else {
                    webkit_script_message_reply_return_error_message(held.get(),
                                                                     answer.body.c_str());
                  }
                }));
  // TRUE tells WebKit that this handler answers the message, either already or later through the
  // resolver.
  return TRUE;
}

}  // namespace

// The checks run in order: headers and origin (403), the OPTIONS preflight (204), the method
// (405), the required headers (400), the key, and then the command name, body and JSON (400). Only
// a request that passes every check reaches dispatch_call.
void handle_ipc_request(ShellState& shell, WebKitURISchemeRequest* request) {
  const std::string method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr || !from_page(headers)) {
    return refuse(request, 403, "IPC requests come from the page only");
  }
  if (method == "OPTIONS") {
    return finish(request, 204, "text/plain", "",
                  {{"Access-Control-Allow-Methods", "POST"},
                   {"Access-Control-Allow-Headers", std::string(AllowedHeaders)}});
  }
  if (method != "POST") return refuse(request, 405, "IPC requests are POST requests");

  auto key = header(headers, "Quorvane-Invoke-Key");
  auto command = header(headers, "Quorvane-Command");
  auto callback = header(headers, "Quorvane-Callback");
  auto error = header(headers, "Quorvane-Error");
  auto content_type = header(headers, "Content-Type");
  // All five headers must be present, even though Content-Type only chooses between bytes and
  // JSON.
  if (!key || !command || !callback || !error || !content_type) {
    return refuse(request, 400, "an IPC request lacks a required header");
  }
  // A wrong key gets no response at all, unlike each failure above.
  if (*key != shell.invoke_key) return refuse_wrong_key(shell, request);

  // As bytes, so that a name holding U+0000 (%00) reaches the dispatch whole, which then
  // answers that no such command exists.
  GBytes* decoded = g_uri_unescape_bytes(command->c_str(), -1, nullptr, nullptr);
  if (decoded == nullptr) return refuse(request, 400, "the command name is not valid");
  std::string name = take_bytes(decoded);

  auto body = read_body(request);
  if (!body) return refuse(request, 400, "the IPC body could not be read");
  // Any content type that starts with application/octet-stream counts as bytes; any other body
  // must parse as JSON.
  const bool is_bytes = content_type->starts_with("application/octet-stream");
  nlohmann::json payload;
  if (!is_bytes) {
    auto parsed = parse_payload(*body);
    if (!parsed) return refuse(request, 400, "the IPC body is not JSON");
    payload = std::move(*parsed);
  }

  std::shared_ptr<WebKitURISchemeRequest> held = hold(request);
  dispatch_call(shell, std::move(name), std::move(payload), is_bytes,
                once_on_main_loop(shell, [held, ok = *callback, err = *error](InvokeReply reply) {
                  finish(held.get(), reply.success ? 200 : 400, "application/json",
                         reply_body(reply),
                         {{"Quorvane-Callback", reply.success ? ok : err},
                          {"Access-Control-Expose-Headers", "Quorvane-Callback"}});
                }));
}

// Registers the handler name in the default script world, since the world name is null, and
// connects the detailed signal for that name only. The shell state must outlive the manager's
// signal.
void attach_message_handler(ShellState& shell, WebKitUserContentManager* manager) {
  const std::string name(MessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + name).c_str(),
                   G_CALLBACK(on_message_with_reply), &shell);
}

}  // namespace shell
