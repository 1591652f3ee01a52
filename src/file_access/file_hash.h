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
#include <utility>
#include <vector>

#include "file_access/byte_census.h"
#include "file_access/file_head.h"
#include "platform/sha256_blocks.h"
#include "platform/worker_crew.h"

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

// What the caller makes of a head once its first piece has been read: whether the head's bytes
// are to be counted, and the search to run over its text view.
struct HeadPlan {
  bool count_bytes = false;
  // The marks found in a stretch of the text view, one bit for each thing found. It runs on
  // several threads at once, over stretches that together cover the text view, those next to
  // each other overlapping by `search_overlap` bytes, so that the marks of the text view are
  // those of its stretches put together.
  std::function<std::uint64_t(std::string_view text)> search;
  std::size_t search_overlap = 0;  // the longest find's length, less one
};

// A file's head, read here piece by piece with the SHA-256 of the whole file taken on the way.
//
// The caller hashes the pieces in order, each as it comes in. What else a piece needs (its
// read, its text view and the search of it, the count of its bytes when wanted) is done by
// the process's crew for a large head, piece by piece ahead of the hash, so that the hash is the
// one pass that sets the time; for a small head, or while the crew has no thread to spare, the
// caller does it, counting the bytes and making the text view within the hash's own pass over
// them on a processor with SHA instructions. Either way a piece is worked on while its bytes
// are still in the processor's cache.
class HashedHead {
 public:
  static constexpr std::size_t PieceBytes = 256 * 1024;
  // Heads above this are shared with the crew: below it, handing pieces over costs more than
  // it saves, and a folder scan keeps the crew busy with files of its own.
  static constexpr std::size_t ShareAbove = 1 << 20;
  // Enough for the rest of a piece to take less time than its hash where copying and counting
  // run at half the speed of the hash's own processor.
  static constexpr unsigned MaxHelpers = 4;

  // `opened` comes from open_file_head; `plan` is asked once, with the head's first piece (empty
  // for an empty file). Without `sha_instructions` (or a processor that has them) the counts
  // and the text view take passes of their own.
  HashedHead(OpenFileHead opened, const std::function<HeadPlan(std::string_view first_piece)>& plan,
             bool sha_instructions = platform::Sha256Blocks::supported(),
             platform::WorkerCrew& crew = platform::WorkerCrew::shared());
  // Keeps the head's storage for this thread's next file.
  ~HashedHead();
  HashedHead(const HashedHead&) = delete;
  HashedHead& operator=(const HashedHead&) = delete;

  // Why the head could not be read; nothing else is to be asked then.
  const std::optional<std::string>& read_error() const { return read_error_; }

  const std::string& bytes() const { return head_.bytes; }

  // How often each byte value occurs in the head: made on the way where the plan asked for
  // it, else now.
  ByteCounts byte_counts();

  // Whether every byte of the head is one of plain text (TextByteValues), told where the plan
  // asked for the counts: the caller's own pieces of plain text are then counted only once
  // byte_counts() is asked, or once the head is seen to hold more than text.
  bool all_text() const { return all_text_; }

  // The marks the plan's search found in the head's text view.
  std::uint64_t search_marks() const { return marks_; }

  // Hashes the rest of the file and gives the digest; called once.
  std::string hex();

 private:
  struct Board;

  // Reads, searches and hashes the head into `bytes`, of room for `wanted` bytes; the head's
  // size.
  std::size_t take_head(char* bytes, std::size_t wanted,
                        const std::function<HeadPlan(std::string_view)>& plan,
                        platform::WorkerCrew& crew);
  // A piece the caller read itself: hashed, and made into text, counted and searched in the
  // same pass.
  void hash_own_piece(const Board& board, std::size_t at, std::size_t size);
  // A piece a helper read, made into text, counted and searched: hashed, and its findings
  // taken in.
  void hash_helpers_piece(const Board& board, std::size_t piece, std::size_t at, std::size_t size);
  // Counts the pieces left uncounted as text, once the head of `head` holds more than text.
  void count_what_was_text(const char* head);
  // Counts the pieces of the head of `head` left uncounted so far.
  void count_uncounted(const char* head);

  struct Hash;
  OpenFileHead head_;
  const bool sha_instructions_;
  std::unique_ptr<Hash> hash_;
  std::optional<std::string> read_error_;
  bool count_bytes_ = false;  // once the counts are made, or are made on the way
  ByteCensus census_;         // of the pieces the caller counted
  ByteCounts helpers_counts_{};
  bool all_text_ = false;  // while the pieces counted so far hold plain text alone
  std::vector<std::pair<std::size_t, std::size_t>> uncounted_;  // where and how long
  std::uint64_t marks_ = 0;
};

}  // namespace file_access
