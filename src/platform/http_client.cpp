#include "platform/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
namespace {

constexpr long MaxRedirects = 5;
constexpr long ConnectTimeoutSeconds = 30;
constexpr long ReceiveBufferBytes = 8192;

// curl_global_init is not thread-safe; run it once before the first handle.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) std::abort();
  });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The state of one transfer, shared with curl's callbacks.
struct Transfer {
  Transfer(CURL* curl, HttpBodySink& body_sink) : handle(curl), sink(body_sink) {}

  CURL* handle;
  HttpBodySink& sink;
  bool response_has_location = false;
  bool body_begun = false;
  std::optional<std::string> sink_failure;

  // A header block ends with an empty line. The block that starts the body is the final one:
  // not an interim 1xx, not a redirect that curl follows, not an error status that curl fails.
  bool on_header_line(std::string_view line) {
    if (starts_with_ignoring_case(line, "location:")) response_has_location = true;
    if (line != "\r\n" && line != "\n") return true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    bool is_redirect = status >= 300 && status < 400 && response_has_location;
    response_has_location = false;
    if (status < 200 || is_redirect || status >= 400) return true;
    return begin_body(status);
  }

  bool begin_body(long status) {
    body_begun = true;
    auto begun = sink.begin(status);
    if (!begun) sink_failure = begun.error();
    return begun.has_value();
  }

  // curl hands over no body of a response that it follows, so body bytes before the sink
  // has begun belong to the final response, whatever its headers suggested.
  bool on_body(std::string_view bytes) {
    if (!body_begun) {
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      if (!begin_body(status)) return false;
    }
    auto written = sink.write(bytes);
    if (!written) sink_failure = written.error();
    return written.has_value();
  }
};

std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  return transfer->on_header_line(std::string_view(data, bytes)) ? bytes : 0;
}

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  return transfer->on_body(std::string_view(data, bytes)) ? bytes : 0;
}

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

std::expected<long, HttpGetFailure> http_get(std::string_view url, HttpBodySink& sink,
                                             const HttpClientOptions& options) {
  initialise_curl_once();
  std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
  if (!handle) {
    return std::unexpected(
        HttpGetFailure{HttpGetFailure::Stage::Request, "could not create an HTTP client"});
  }
  CURL* curl = handle.get();
  Transfer transfer{curl, sink};
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string url_text(url);

  curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  // Less than one byte a second over the whole limit counts as stalled.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_limit_seconds);
  // An empty proxy turns off the proxy variables of the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.trusted_ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.trusted_ca_file.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receive_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(curl);
  if (transfer.sink_failure) {
    return std::unexpected(HttpGetFailure{HttpGetFailure::Stage::Sink, *transfer.sink_failure});
  }
  if (code != CURLE_OK) {
    std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    auto stage = transfer.body_begun ? HttpGetFailure::Stage::Body : HttpGetFailure::Stage::Request;
    return std::unexpected(HttpGetFailure{stage, std::move(text)});
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (!transfer.body_begun && !transfer.begin_body(status)) {
    return std::unexpected(HttpGetFailure{HttpGetFailure::Stage::Sink, *transfer.sink_failure});
  }
  return status;
}

}  // namespace platform
