// The SHA-256 of a whole file whose head is already in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
//
// Nothing once `give_up` is set: it is looked at before each read of the rest, so that a
// caller that no longer wants the hash of a large file is not held up by it.
std::optional<std::string> whole_file_sha256(OpenFileHead& head, const std::atomic<bool>& give_up);

// Frees the storage this thread keeps for its next file (the head's and its text's), for a
// thread that will read no other file for a while.
void release_thread_storage();

// A file's head, read here, with the hash of the whole file under way.
//
// A small head is hashed at once, as a thread would cost a good part of the hash; on a
// processor with SHA instructions its text view is made, and its bytes counted when they are
// wanted, in the hash's own pass over them.
//
// A large head is hashed on a thread of its own that follows the read piece by piece, so that
// the caller's work on the head runs beside it. The hash passes between the two threads: the
// caller hashes what it has read until the thread runs (starting one takes a while), and takes
// the hash back once it has nothing else to do, rather than sleep until the thread is done and
// then wait to be woken. When no thread can be started, the caller hashes it all itself.
class HashedHead {
 public:
  static constexpr std::size_t HashAlongsideAbove = 1 << 20;

  // `opened` comes from open_file_head; `counts_wanted` tells from the head whether
  // byte_counts() will be asked. Without `sha_instructions` (or a processor that has them) the
  // counts and the text view take passes of their own.
  HashedHead(OpenFileHead opened, const std::function<bool(std::string_view head)>& counts_wanted,
             bool sha_instructions = platform::Sha256Blocks::supported());
  // Completes the hash if need be, then keeps the head's storage for this thread's next file.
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

  // Completes the hash; called once.
  std::string hex();

 private:
  struct LargeHash;
  // Who holds a large head's hash: the caller, the hash thread, or neither while it is offered
  // to the thread or recalled from it.
  enum class Holder { Caller, Offered, Thread, Recalled, Done };
  enum class Progress { Hashed, WaitForRead, Finished };

  void hash_small_head(bool count_bytes);
  // The read's report that `count` bytes of the head have come in at `bytes`.
  void land(const char* bytes, std::size_t count);
  void end_read();
  void offer_hash();
  // One step of a large head's hash, taken by its holder: a chunk of the head as far as it has
  // come in, then a read of the rest of the file, then the digest.
  Progress hash_next_chunk();
  // The hash thread's part.
  void help_with_hash();
  // The caller's last part: takes the hash back from the thread and completes it.
  void finish_large_hash();

  static constexpr std::uint64_t ReadEnded = std::uint64_t{1} << 63;

  OpenFileHead head_;
  const bool sha_instructions_;
  std::optional<std::string> read_error_;
  std::optional<ByteCensus> census_;  // the counts, once made
  std::optional<std::string_view> text_;
  const char* landed_bytes_ = nullptr;    // where the head's bytes come in
  std::atomic<std::uint64_t> landed_{0};  // how many have come in, with ReadEnded at the end
  std::string hex_;                       // the hash, once made
  std::unique_ptr<LargeHash> large_;      // a large head's hash, moved on by its holder
  std::atomic<Holder> holder_{Holder::Caller};
  std::atomic<bool> thread_ready_{false};
  bool large_finished_ = false;
  std::optional<platform::SideThread> hashing_;  // the hash thread; ends before head_ goes
};

}  // namespace file_access
