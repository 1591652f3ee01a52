// The SHA-256 of a whole file whose head is already in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "file_access/byte_census.h"
#include "file_access/file_head.h"
#include "platform/sha256_blocks.h"
#include "platform/side_thread.h"

namespace file_access {

// The head's bytes, then the rest streamed from the same open file, up to the size that was
// checked and no further, so a file that grows meanwhile cannot keep the hash going. When a
// read fails, the SHA-256 of the head alone. Lowercase hexadecimal.
std::string whole_file_sha256(OpenFileHead& head);

// A file's head, read here, with the hash of the whole file under way: for a large head on a
// thread of its own that follows the read piece by piece, so that the caller's work on the head
// runs beside it; a small head is hashed at once, as a thread would cost a good part of the hash.
// On a processor with SHA instructions a small head's text view is made, and its bytes counted
// when they are wanted, in the hash's own pass over them.
class HashedHead {
 public:
  static constexpr std::size_t HashAlongsideAbove = 1 << 20;

  // `opened` comes from open_file_head; `counts_wanted` tells from the head whether
  // byte_counts() will be asked. Without `sha_instructions` (or a processor that has them) the
  // counts and the text view take passes of their own.
  HashedHead(OpenFileHead opened, const std::function<bool(std::string_view head)>& counts_wanted,
             bool sha_instructions = platform::Sha256Blocks::supported());
  // Waits for the hash, then keeps the head's storage for this thread's next file.
  ~HashedHead();
  HashedHead(const HashedHead&) = delete;
  HashedHead& operator=(const HashedHead&) = delete;

  // Why the head could not be read; nothing else is to be asked then.
  const std::optional<std::string>& read_error() const { return read_error_; }

  const std::string& bytes() const { return head_.bytes; }

  // printable_text of the head, in storage this thread keeps for its next file (fresh pages
  // cost more than the copy): valid until the thread's next HashedHead.
  std::string_view text_view();

  // How often each byte value occurs in the head.
  ByteCounts byte_counts();

  // Waits for the hash; called once.
  std::string hex();

 private:
  void hash_small_head(bool count_bytes);
  // The hash thread: the head as it comes in, then the rest of the file.
  std::string hash_following_the_read();
  void end_read();

  static constexpr std::uint64_t ReadEnded = std::uint64_t{1} << 63;

  OpenFileHead head_;
  const bool sha_instructions_;
  std::optional<std::string> read_error_;
  std::optional<ByteCensus> census_;  // the counts, once made
  std::optional<std::string_view> text_;
  const char* landed_bytes_ = nullptr;           // where the head's bytes come in
  std::atomic<std::uint64_t> landed_{0};         // how many have come in, with ReadEnded at the end
  std::string hex_;                              // the hash, once made
  std::optional<platform::SideThread> hashing_;  // a large head's hash; ends before head_ goes
};

}  // namespace file_access
