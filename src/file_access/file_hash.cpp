#include "file_access/file_hash.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "file_access/printable_text.h"
#include "platform/sha256.h"

namespace file_access {
namespace {

constexpr std::size_t HashReadBytes = 65536;
// Small enough that the hash thread starts soon after the read, large enough that handing
// over each piece costs nothing measurable.
constexpr std::size_t HeadPieceBytes = 256 * 1024;
// How much of a large head its holder hashes between looks at whether to hand the hash on.
constexpr std::size_t HashChunkBytes = 64 * 1024;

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

// The bytes of the file after its head, read in steps for the hash, up to the checked size.
class RestOfFile {
 public:
  explicit RestOfFile(const OpenFileHead& head)
      : remaining_(head.checked_size -
                   std::min<std::uint64_t>(head.checked_size, head.bytes.size())) {}

  // Hashes the next bytes; once there are none, the digest: of the whole file, or of the head
  // alone when a read fails.
  std::optional<std::string> hash_next(FileSha256& hash, OpenFileHead& head) {
    if (remaining_ == 0) return hash.hex();
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, HashReadBytes)));
    auto count = head.file.read(buffer_);
    if (!count) return platform::sha256_hex(head.bytes);
    if (*count == 0) return hash.hex();  // the file shrank
    hash.update(std::string_view(buffer_.data(), *count));
    remaining_ -= *count;
    return std::nullopt;
  }

 private:
  std::uint64_t remaining_;
  std::vector<char> buffer_;
};

// The rest of the file after the head `hash` has already taken in.
std::string hash_rest_of_file(FileSha256& hash, OpenFileHead& head) {
  RestOfFile rest(head);
  for (;;) {
    if (auto digest = rest.hash_next(hash, head)) return std::move(*digest);
  }
}

std::string& text_storage() {
  thread_local std::string text;
  return text;
}

}  // namespace

void release_thread_storage() {
  std::string().swap(text_storage());
  release_spare_head();
}

std::optional<std::string> whole_file_sha256(OpenFileHead& head, const std::atomic<bool>& give_up) {
  FileSha256 hash(platform::Sha256Blocks::supported());
  hash.update(head.bytes);
  RestOfFile rest(head);
  for (;;) {
    if (give_up.load(std::memory_order_relaxed)) return std::nullopt;
    if (auto digest = rest.hash_next(hash, head)) return digest;
  }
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
  large_ = std::make_unique<LargeHash>(sha_instructions_);
  try {
    hashing_.emplace([this] { help_with_hash(); });
  } catch (const std::system_error&) {
    // No thread can be started now (the account is at its process limit): the hash is never
    // offered to one that is ready, so the caller hashes each piece as it comes in.
  }
  try {
    auto read =
        read_head_bytes(head_, HeadPieceBytes,
                        [this](const char* bytes, std::size_t count) { land(bytes, count); });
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

struct HashedHead::LargeHash {
  explicit LargeHash(bool sha_instructions) : hash(sha_instructions) {}
  FileSha256 hash;
  std::size_t hashed = 0;          // how much of the head the hash has taken in
  std::optional<RestOfFile> rest;  // once it has taken in the whole head
};

void HashedHead::land(const char* bytes, std::size_t count) {
  if (landed_bytes_ == nullptr) landed_bytes_ = bytes;  // set once: the thread reads it
  landed_.store(count, std::memory_order_release);
  landed_.notify_one();
  // Only this thread moves the hash away from itself, so a relaxed look is enough.
  if (holder_.load(std::memory_order_relaxed) != Holder::Caller) return;
  while (!thread_ready_.load(std::memory_order_acquire)) {
    if (hash_next_chunk() != Progress::Hashed) return;
  }
  offer_hash();
}

void HashedHead::end_read() {
  // Only now is the head's size final, and the hash thread may look at head_ as a whole.
  landed_.store(head_.bytes.size() | ReadEnded, std::memory_order_release);
  landed_.notify_one();
  if (holder_.load(std::memory_order_relaxed) == Holder::Caller) offer_hash();
}

void HashedHead::offer_hash() {
  holder_.store(Holder::Offered, std::memory_order_release);
  holder_.notify_all();
}

HashedHead::Progress HashedHead::hash_next_chunk() {
  LargeHash& large = *large_;
  const std::uint64_t landed = landed_.load(std::memory_order_acquire);
  const std::size_t count = static_cast<std::size_t>(landed & ~ReadEnded);
  if (large.hashed < count) {
    const std::size_t upto = std::min(count, large.hashed + HashChunkBytes);
    large.hash.update(std::string_view(landed_bytes_ + large.hashed, upto - large.hashed));
    large.hashed = upto;
    return Progress::Hashed;
  }
  if ((landed & ReadEnded) == 0) return Progress::WaitForRead;
  if (read_error_) return Progress::Finished;  // nobody asks for the hash then
  if (!large.rest) large.rest.emplace(head_);
  auto digest = large.rest->hash_next(large.hash, head_);
  if (!digest) return Progress::Hashed;
  hex_ = std::move(*digest);
  return Progress::Finished;
}

void HashedHead::help_with_hash() {
  thread_ready_.store(true, std::memory_order_release);
  for (Holder state = holder_.load(std::memory_order_acquire);;) {
    if (state == Holder::Done) return;  // the caller completed the hash itself
    if (state == Holder::Offered) {
      if (holder_.compare_exchange_weak(state, Holder::Thread, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        break;
      continue;
    }
    holder_.wait(state, std::memory_order_acquire);
    state = holder_.load(std::memory_order_acquire);
  }
  Holder end = Holder::Done;
  try {
    for (;;) {
      if (holder_.load(std::memory_order_acquire) == Holder::Recalled) {
        end = Holder::Caller;
        break;
      }
      const Progress progress = hash_next_chunk();
      if (progress == Progress::Finished) break;
      if (progress == Progress::WaitForRead) {
        const std::uint64_t landed = landed_.load(std::memory_order_acquire);
        if ((landed & ReadEnded) == 0 && (landed & ~ReadEnded) <= large_->hashed)
          landed_.wait(landed, std::memory_order_acquire);
      }
    }
  } catch (...) {
    holder_.store(Holder::Done, std::memory_order_release);  // the caller must not wait on
    holder_.notify_all();
    throw;
  }
  holder_.store(end, std::memory_order_release);
  holder_.notify_all();
}

void HashedHead::finish_large_hash() {
  large_finished_ = true;
  struct MarkDone {  // however this ends, the thread waits no longer
    std::atomic<Holder>& holder;
    ~MarkDone() {
      holder.store(Holder::Done, std::memory_order_release);
      holder.notify_all();
    }
  } mark_done{holder_};
  const auto recalled_at = std::chrono::steady_clock::now();
  for (Holder state = holder_.load(std::memory_order_acquire);;) {
    switch (state) {
      case Holder::Done:
        return;
      case Holder::Caller:
        while (hash_next_chunk() != Progress::Finished) {
        }
        return;
      case Holder::Offered:
      case Holder::Thread: {
        const Holder taken = state == Holder::Offered ? Holder::Caller : Holder::Recalled;
        if (holder_.compare_exchange_weak(state, taken, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
          state = taken;
        continue;
      }
      case Holder::Recalled:
        // The thread hands the hash back after its current chunk, soon; should it not be
        // running, this thread sleeps until it does.
        if (std::chrono::steady_clock::now() - recalled_at < std::chrono::milliseconds(2)) {
          std::this_thread::yield();
        } else {
          holder_.wait(Holder::Recalled, std::memory_order_acquire);
        }
        state = holder_.load(std::memory_order_acquire);
        continue;
    }
  }
}

HashedHead::~HashedHead() {
  if (large_ && !large_finished_) {
    try {
      finish_large_hash();
    } catch (...) {
      // The hash nobody asked for failed; the thread has been told to end all the same.
    }
  }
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
  if (large_) {
    if (!large_finished_) finish_large_hash();
    if (hashing_) hashing_->join();
  }
  return std::move(hex_);
}

}  // namespace file_access
