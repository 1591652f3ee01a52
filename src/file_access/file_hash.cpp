#include "file_access/file_hash.h"

#include <algorithm>
#include <vector>

#include "file_access/printable_text.h"
#include "platform/sha256.h"

namespace file_access {
namespace {

constexpr std::size_t HashReadBytes = 65536;
// Small enough that the hash thread starts soon after the read, large enough that handing
// over each piece costs nothing measurable.
constexpr std::size_t HeadPieceBytes = 256 * 1024;

// SHA-256 on the SHA instructions, or through OpenSSL where the processor has none.
class FileSha256 {
 public:
  explicit FileSha256(bool sha_instructions) {
    if (sha_instructions) {
      blocks_.emplace();
    } else {
      portable_.emplace();
    }
  }

  // Hashes `bytes`, which `each_piece` sees too: piece by piece within the hash's own pass on
  // the SHA instructions, as a whole after the hash otherwise.
  template <typename EachPiece>
  void update(std::string_view bytes, EachPiece&& each_piece) {
    if (blocks_) {
      blocks_->update(bytes, each_piece);
      return;
    }
    portable_->update(bytes);
    each_piece(bytes.data(), bytes.size());
  }
  void update(std::string_view bytes) {
    update(bytes, [](const char*, std::size_t) {});
  }

  std::string hex() {
    return platform::hex_lower(blocks_ ? blocks_->finish() : portable_->finish());
  }

 private:
  std::optional<platform::Sha256Blocks> blocks_;
  std::optional<platform::Sha256> portable_;
};

// The rest of the file after the head `hash` has already taken in.
std::string hash_rest_of_file(FileSha256& hash, OpenFileHead& head) {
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
  return hash.hex();
}

std::string& text_storage() {
  thread_local std::string text;
  return text;
}

}  // namespace

std::string whole_file_sha256(OpenFileHead& head) {
  FileSha256 hash(platform::Sha256Blocks::supported());
  hash.update(head.bytes);
  return hash_rest_of_file(hash, head);
}

HashedHead::HashedHead(OpenFileHead opened,
                       const std::function<bool(std::string_view head)>& counts_wanted,
                       bool sha_instructions)
    : head_(std::move(opened)),
      sha_instructions_(sha_instructions && platform::Sha256Blocks::supported()) {
  if (std::min<std::uint64_t>(head_.checked_size, MaxHeadBytes) <= HashAlongsideAbove) {
    auto read = read_head_bytes(head_, MaxHeadBytes, [](const char*, std::size_t) {});
    if (!read) {
      read_error_ = read.error();
      return;
    }
    hash_small_head(sha_instructions_ && counts_wanted(head_.bytes));
    return;
  }
  hashing_.emplace([this] { hex_ = hash_following_the_read(); });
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

void HashedHead::hash_small_head(bool count_bytes) {
  FileSha256 hash(sha_instructions_);
  const std::string& head = head_.bytes;
  std::string& text = text_storage();
  text.resize_and_overwrite(head.size(), [&](char* out, std::size_t) {
    // Pointers held by value and counters of a local census: the compiler then knows the
    // counters' stores cannot move them, and keeps them in registers through the loop.
    const char* start = head.data();
    auto make_text = [out, start](const char* piece, std::size_t size) {
      write_printable_text(piece, out + (piece - start), size);
    };
    if (count_bytes) {
      ByteCensus census;
      hash.update(head, [&census, make_text](const char* piece, std::size_t size) {
        census.count(piece, size);
        make_text(piece, size);
      });
      census_ = census;
    } else {
      hash.update(head, make_text);
    }
    return head.size();
  });
  text_ = text;
  hex_ = hash_rest_of_file(hash, head_);
}

void HashedHead::end_read() {
  // Only now is the head's size final, and the hash thread may look at head_ as a whole.
  landed_.store(head_.bytes.size() | ReadEnded, std::memory_order_release);
  landed_.notify_one();
}

std::string HashedHead::hash_following_the_read() {
  FileSha256 hash(sha_instructions_);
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
  hashing_.reset();
  reuse_for_next_head(std::move(head_.bytes));
}

std::string_view HashedHead::text_view() {
  if (!text_) {
    std::string& text = text_storage();
    printable_text_into(head_.bytes, text);
    text_ = text;
  }
  return *text_;
}

ByteCounts HashedHead::byte_counts() {
  if (!census_) census_.emplace().count(head_.bytes.data(), head_.bytes.size());
  return census_->totals();
}

std::string HashedHead::hex() {
  if (hashing_) hashing_->join();
  return std::move(hex_);
}

}  // namespace file_access
