/*
 * Downloads one URL into a temporary file beside the target, then renames it into place. http_get
 * drives a TempFileSink, whose begin accepts only status 200 and creates the temporary file. Its
 * write collects the body in an 8192-byte buffer, written out whenever it fills. Finish writes the
 * rest, closes the file and renames it; after a failure nothing is renamed.
 */
#include "ml/download.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/output_file.h"

namespace ml {
namespace {

// Receives the body of a 200 response into the temporary file through one write buffer.
class TempFileSink final : public platform::HttpBodySink {
 public:
  TempFileSink(std::string_view url, int folder, std::string temp_name)
      : url_(url), folder_(folder), temp_name_(std::move(temp_name)) {}

  // Any status but 200 fails before a file is created, so file_ stays empty.
  Result<void> begin(long status) override {
    if (status != 200) return Failure("HTTP " + std::to_string(status) + " for " + url_);
    auto file = platform::OutputFile::create_in(folder_, temp_name_);
    if (!file) return Failure("Create temp failed: " + file.error());
    file_.emplace(std::move(*file));
    return {};
  }

  // A full buffer is written out before more is copied. For example, a 10,000-byte write fills the
  // 8192 bytes, and the next pass writes them out and keeps the remaining 1,808 for a later write
  // or finish.
  Result<void> write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (buffered_ == buffer_.size()) {
        if (auto drained = drain(); !drained) {
          return Failure("Download write failed: " + drained.error());
        }
      }
      std::size_t piece = std::min(bytes.size(), buffer_.size() - buffered_);
      std::copy_n(bytes.data(), piece, buffer_.data() + buffered_);
      buffered_ += piece;
      bytes.remove_prefix(piece);
    }
    return {};
  }

  // After the body broke: what the buffer still holds was received too, so it goes to the
  // file as well (a failure to write it changes nothing).
  void keep_what_was_received() {
    if (file_) (void)drain();
  }

  Result<void> finish(std::string_view target) {
    if (auto drained = drain(); !drained) return Failure("Flush failed: " + drained.error());
    if (auto closed = file_->close(); !closed) return Failure("Flush failed: " + closed.error());
    if (auto renamed = platform::rename_in(folder_, temp_name_, target); !renamed) {
      return Failure("Rename failed: " + renamed.error());
    }
    return {};
  }

 private:
  Result<void> drain() {
    auto written = file_->write(std::string_view(buffer_.data(), buffered_));
    // Reset even when the write fails, so the same bytes are never written twice.
    buffered_ = 0;
    return written;
  }

  std::string url_;
  int folder_;
  std::string temp_name_;
  std::optional<platform::OutputFile> file_;
  std::array<char, DownloadWriteBufferBytes> buffer_{};
  std::size_t buffered_ = 0;
};

}  // namespace

std::string download_temp_path(std::string_view target) {
  std::size_t name_start = target.rfind('/');
  // Only a dot after the last slash counts: in "dir.v/name" the dot precedes the name, giving
  // "dir.v/name.part".
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::size_t dot = target.rfind('.');
  std::string stem(target);
  if (dot != std::string_view::npos && dot > name_start) stem.resize(dot);
  return stem + ".part";
}

Result<void> download_to_file(std::string_view url, const platform::HeldFolder& folder,
                              std::string_view target, const platform::HttpClientOptions& http) {
  TempFileSink sink(url, folder.fd.get(), download_temp_path(target));
  auto response = platform::http_get(url, sink, http);
  if (!response) {
    const auto& failure = response.error();
    switch (failure.stage) {
      case platform::HttpGetFailure::Stage::Request:
        return Failure("Download request failed for " + std::string(url) + ": " + failure.text);
      case platform::HttpGetFailure::Stage::Body:
        sink.keep_what_was_received();
        return Failure("Download write failed: " + failure.text);
      case platform::HttpGetFailure::Stage::Sink:
        // The sink's own texts already carry their prefixes, such as "HTTP {status} for {url}", so
        // they pass through unchanged.
        return Failure(failure.text);
    }
  }
  return sink.finish(target);
}

}  // namespace ml
