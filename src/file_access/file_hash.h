// The SHA-256 of a whole file whose head is already in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "file_access/file_head.h"
#include "platform/sha256.h"

namespace file_access {

// The head's bytes, then the rest streamed from the same open file, up to the size that was
// checked and no further, so a file that grows meanwhile cannot keep the hash going. When a
// read fails, the SHA-256 of the head alone. Lowercase hexadecimal.
std::string whole_file_sha256(OpenFileHead& head);

// A file's head, read here, with the hash of the whole file under way: for a large head on a
// thread of its own that follows the read piece by piece, so that the caller's work on the head
// runs beside it; a small head is hashed at once, as a thread would cost a good part of the hash.
class HashedHead {
 public:
  static constexpr std::size_t HashAlongsideAbove = 1 << 20;

  // `opened` comes from open_file_head.
  explicit HashedHead(OpenFileHead opened);
  // Waits for the hash, then keeps the head's storage for this thread's next file.
  ~HashedHead();
  HashedHead(const HashedHead&) = delete;
  HashedHead& operator=(const HashedHead&) = delete;

  // Why the head could not be read; nothing else is to be asked then.
  const std::optional<std::string>& read_error() const { return read_error_; }

  const std::string& bytes() const { return head_.bytes; }

  // printable_text of the head. While the hash still reads the head, the text is made in a
  // buffer this thread keeps for the next file (fresh pages cost more than the copy); otherwise
  // in the head itself, which bytes() then shows.
  std::string_view text_view();

  // Waits for the hash; called once.
  std::string hex();

 private:
  // The hash thread: the head as it comes in, then the rest of the file.
  std::string hash_following_the_read();
  void end_read();

  static constexpr std::uint64_t ReadEnded = std::uint64_t{1} << 63;

  OpenFileHead head_;
  std::optional<std::string> read_error_;
  const char* landed_bytes_ = nullptr;    // where the head's bytes come in
  std::atomic<std::uint64_t> landed_{0};  // how many have come in, with ReadEnded at the end
  std::string hex_;                       // the small head's hash
  std::future<std::string> hashing_;      // the large head's; waited for before head_ goes
};

}  // namespace file_access
