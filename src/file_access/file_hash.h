// The SHA-256 of a whole file whose head is already in memory.
#pragma once

#include <cstddef>
#include <future>
#include <string>

#include "file_access/file_head.h"

namespace file_access {

// The head's bytes, then the rest streamed from the same open file, up to the size that was
// checked and no further, so a file that grows meanwhile cannot keep the hash going. When a
// read fails, the SHA-256 of the head alone. Lowercase hexadecimal.
std::string whole_file_sha256(OpenFileHead& head);

// A file's head with the hash of the whole file under way: on a thread of its own for a large
// head, so that the caller's work on the head runs beside it; a small head is hashed at once,
// as a thread would cost a good part of the hash.
class HashedHead {
 public:
  static constexpr std::size_t HashAlongsideAbove = 1 << 20;

  explicit HashedHead(OpenFileHead head);
  HashedHead(const HashedHead&) = delete;
  HashedHead& operator=(const HashedHead&) = delete;

  const std::string& bytes() const { return head_.bytes; }

  // printable_text of the head. While the hash still reads the head, the text is made in a
  // buffer this thread keeps for the next file (fresh pages cost more than the copy); otherwise
  // in the head itself, which bytes() then shows.
  std::string_view text_view();

  // Waits for the hash; called once.
  std::string hex();

 private:
  OpenFileHead head_;
  std::string hex_;                   // the small head's hash
  std::future<std::string> hashing_;  // the large head's; waited for before head_ goes
};

}  // namespace file_access
