#include "file_access/file_hash.h"

#include <algorithm>
#include <vector>

#include "file_access/printable_text.h"
#include "platform/sha256.h"

namespace file_access {
namespace {

constexpr std::size_t HashReadBytes = 65536;

}  // namespace

std::string whole_file_sha256(OpenFileHead& head) {
  platform::Sha256 hash;
  hash.update(head.bytes);
  std::uint64_t remaining =
      head.checked_size - std::min<std::uint64_t>(head.checked_size, head.bytes.size());
  std::vector<char> buffer;
  while (remaining > 0) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, HashReadBytes)));
    auto count = head.file.read(buffer);
    if (!count) return platform::sha256_hex(head.bytes);
    if (*count == 0) break;  // the file shrank
    hash.update(std::string_view(buffer.data(), *count));
    remaining -= *count;
  }
  return platform::hex_lower(hash.finish());
}

HashedHead::HashedHead(OpenFileHead head) : head_(std::move(head)) {
  if (head_.bytes.size() > HashAlongsideAbove)
    hashing_ = std::async(std::launch::async, [this] { return whole_file_sha256(head_); });
  else
    hex_ = whole_file_sha256(head_);
}

std::string_view HashedHead::text_view() {
  if (!hashing_.valid()) {
    make_printable(head_.bytes);
    return head_.bytes;
  }
  thread_local std::string text;
  printable_text_into(head_.bytes, text);
  return text;
}

std::string HashedHead::hex() { return hashing_.valid() ? hashing_.get() : std::move(hex_); }

}  // namespace file_access
