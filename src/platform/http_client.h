// A blocking HTTPS client: one GET per call on a handle of its own, the response body handed
// over in pieces as it arrives.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// What the caller does with the final response (after redirects).
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // Called once, when the final response's headers have arrived and before any of its body.
  virtual Result<void> begin(long status) = 0;
  // Called with each decoded piece of the body, in order.
  virtual Result<void> write(std::string_view bytes) = 0;
};

struct HttpGetFailure {
  enum class Stage {
    Request,  // the client failed before the final response began
    Body,     // the client failed while receiving the body
    Sink,     // the sink refused; the text is the sink's own
  };
  Stage stage;
  std::string text;
};

inline constexpr long DefaultStallLimitSeconds = 60;

struct HttpClientOptions {
  // Sent as the User-Agent header; the caller names the product, this folder knows none.
  std::string user_agent;
  // Extra trusted root certificates (a PEM file) in place of the system's; only tests set it.
  std::string trusted_ca_file;
  // A transfer that receives nothing for this long fails, so that a server that stops
  // sending cannot hold the program forever; only tests shorten it.
  long stall_limit_seconds = DefaultStallLimitSeconds;
};

// One GET of an https URL with our request headers, at most 5 redirects (https only), a 30 s
// connection time-out, no proxy, gzip bodies decoded, a status of 400 or more reported as
// a failure and a stalled transfer ended. Returns the final status code.
std::expected<long, HttpGetFailure> http_get(std::string_view url, HttpBodySink& sink,
                                             const HttpClientOptions& options = {});

}  // namespace platform
