#include "file_access/file_hash.h"

#include <algorithm>
#include <vector>

#include "file_access/printable_text.h"

namespace file_access {
namespace {

constexpr std::size_t HashReadBytes = 65536;
// Small enough that the hash thread starts soon after the read, large enough that handing
// over each piece costs nothing measurable.
constexpr std::size_t HeadPieceBytes = 256 * 1024;

// The rest of the file after the head `hash` has already taken in.
std::string hash_rest_of_file(platform::Sha256& hash, OpenFileHead& head) {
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

}  // namespace

std::string whole_file_sha256(OpenFileHead& head) {
  platform::Sha256 hash;
  hash.update(head.bytes);
  return hash_rest_of_file(hash, head);
}

HashedHead::HashedHead(OpenFileHead opened) : head_(std::move(opened)) {
  if (std::min<std::uint64_t>(head_.checked_size, MaxHeadBytes) <= HashAlongsideAbove) {
    auto read = read_head_bytes(head_, MaxHeadBytes, [](const char*, std::size_t) {});
    if (!read) {
      read_error_ = read.error();
      return;
    }
    hex_ = whole_file_sha256(head_);
    return;
  }
  hashing_ = std::async(std::launch::async, [this] { return hash_following_the_read(); });
  try {
    auto read =
        read_head_bytes(head_, HeadPieceBytes, [this](const char* bytes, std::size_t count) {
          if (landed_bytes_ == nullptr) landed_bytes_ = bytes;  // set once: the thread reads it
          landed_.store(count, std::memory_order_release);
          landed_.notify_one();
        });
    if (!read) read_error_ = read.error();
  } catch (...) {
    read_error_ = "";  // the hash thread must not wait for bytes that never come
    end_read();
    throw;
  }
  end_read();
}

void HashedHead::end_read() {
  // Only now is the head's size final, and the hash thread may look at head_ as a whole.
  landed_.store(head_.bytes.size() | ReadEnded, std::memory_order_release);
  landed_.notify_one();
}

std::string HashedHead::hash_following_the_read() {
  platform::Sha256 hash;
  std::size_t hashed = 0;
  for (;;) {
    std::uint64_t landed = landed_.load(std::memory_order_acquire);
    std::size_t count = static_cast<std::size_t>(landed & ~ReadEnded);
    if (count > hashed) {
      hash.update(std::string_view(landed_bytes_ + hashed, count - hashed));
      hashed = count;
    } else if (landed & ReadEnded) {
      break;
    } else {
      landed_.wait(landed, std::memory_order_acquire);
    }
  }
  if (read_error_) return {};
  return hash_rest_of_file(hash, head_);
}

HashedHead::~HashedHead() {
  if (hashing_.valid()) hashing_.wait();
  reuse_for_next_head(std::move(head_.bytes));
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
