/*
 * Answers every request on the page's scheme. A request to host localhost goes to the IPC handler
 * when it is a POST or OPTIONS on the IPC path; otherwise it gets the decompressed asset from the
 * context's table. HTML answers also carry a Content-Security-Policy that allows the shell's page
 * scripts and that page's own inline scripts by hash. A missing asset or a failed decompression is
 * answered as plain text with a status.
 */
#include "shell/asset_scheme.h"

#include "config/content_security_policy.h"
#include "shell/ipc_bridge.h"
#include "shell/page_scripts.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

void finish_text(WebKitURISchemeRequest* request, guint status, const char* text) {
  // The stream owns and frees its own copy of the text, and the length -1 makes it read up to the
  // terminating NUL.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text), -1, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_asset(ShellState& shell, WebKitURISchemeRequest* request, std::string_view requested) {
  // The bare root maps to the window's page: with page "index.html", "/" becomes "/index.html".
  const std::string path =
      requested == "/" ? "/" + std::string(shell.context.window.page) : std::string(requested);
  const Asset* asset = find_asset(*shell.context.assets, path);
  if (asset == nullptr) return finish_text(request, 404, "Not Found");
  auto bytes = decompress_asset(*asset);
  if (!bytes) return finish_text(request, 500, bytes.error().c_str());

  gsize size = bytes->size();
  // The body owns a copy of the decompressed bytes, because the local vector is destroyed when
  // this function returns.
  GBytes* body = g_bytes_new_take(g_memdup2(bytes->data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  std::string type(mime_type_for(path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  if (type == "text/html") {
    // Copied, so one page's inline hashes never add to the shared list kept in the shell state.
    std::vector<std::string> hashes = shell.page_script_hashes;
    for (std::string_view own : inline_script_hashes(*shell.context.assets, path)) {
      hashes.emplace_back(own);
    }
    std::string policy = policy_with_script_hashes(shell.context.content_security_policy, hashes);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // An unparsable address or any host other than localhost gets 404 before assets or IPC are
  // touched.
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri != nullptr) g_uri_unref(uri);
    return finish_text(request, 404, "Not Found");
  }
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  const std::string method = webkit_uri_scheme_request_get_http_method(request);
  // OPTIONS is routed here too, so a CORS preflight for the IPC POST reaches the same handler.
  if (path == IpcPath && (method == "POST" || method == "OPTIONS")) {
    return handle_ipc_request(shell, request);
  }
  serve_asset(shell, request, path);
}

}  // namespace

void register_page_scheme(ShellState& shell) {
  const std::string scheme(PageScheme);
  webkit_web_context_register_uri_scheme(shell.web_context, scheme.c_str(), on_page_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  // Registering the scheme as secure and CORS-enabled lets WebKit treat it like HTTPS for
  // secure-context checks and for cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
