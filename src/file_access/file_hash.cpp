#include "file_access/file_hash.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "file_access/printable_text.h"
#include "platform/sha256.h"

namespace file_access {
namespace {

constexpr std::size_t HashReadBytes = 65536;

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
      : offset_(head.bytes.size()),
        remaining_(head.checked_size -
                   std::min<std::uint64_t>(head.checked_size, head.bytes.size())) {}

  // Hashes the next bytes; once there are none, the digest: of the whole file, or of the head
  // alone when a read fails.
  std::optional<std::string> hash_next(FileSha256& hash, const OpenFileHead& head) {
    if (remaining_ == 0) return hash.hex();
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, HashReadBytes)));
    auto count = head.file.read_at(buffer_, offset_);
    if (!count) return platform::sha256_hex(head.bytes);
    if (*count == 0) return hash.hex();  // the file shrank
    hash.update(std::string_view(buffer_.data(), *count));
    remaining_ -= *count;
    offset_ += *count;
    return std::nullopt;
  }

 private:
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::vector<char> buffer_;
};

// Where this thread makes the text view of a piece, with the end of the text before it in
// front: the same few hundred KiB for every piece, so that it stays in the processor's cache.
thread_local std::string piece_text;

char* text_scratch(std::size_t size) {
  if (piece_text.size() < size) piece_text.resize(size);
  return piece_text.data();
}

// A piece of the head as a helper leaves it for the hash.
struct HelpersPiece {
  std::atomic<bool> landed{false};
  Result<std::size_t> filled = 0;
  std::exception_ptr failure;  // what its text search threw
  ByteCounts counts{};
  bool all_text = false;  // whether its bytes, once counted, were all of plain text
  std::uint64_t marks = 0;
};

}  // namespace

void release_thread_storage() {
  std::string().swap(piece_text);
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

struct HashedHead::Hash {
  explicit Hash(bool sha_instructions) : sha(sha_instructions) {}
  FileSha256 sha;
};

// The head's pieces, shared by the caller with the helpers it asked for. A helper may come
// after the caller is done and gone: it then finds no piece left and touches nothing else.
struct HashedHead::Board {
  Board(const platform::ReadOnlyFile& file, char* bytes, std::size_t wanted)
      : file(file), bytes(bytes), wanted(wanted), pieces((wanted + PieceBytes - 1) / PieceBytes) {}

  std::size_t piece_size(std::size_t piece) const {
    return std::min(PieceBytes, wanted - piece * PieceBytes);
  }

  // Searches the text view of the head's bytes from `from` up to `to`, all of them read.
  std::uint64_t search_between(std::size_t from, std::size_t to) const {
    char* text = text_scratch(to - from);
    write_printable_text(bytes + from, text, to - from);
    return plan.search(std::string_view(text, to - from));
  }

  // Asks the crew for as many helpers as it can give, each with a processor of its own beside
  // the caller's: one that shared the caller's would slow the hash down.
  void share(platform::WorkerCrew& crew, const std::shared_ptr<Board>& self) {
    helped = std::make_unique<HelpersPiece[]>(pieces);
    const unsigned helpers = std::min(MaxHelpers, platform::usable_processors() - 1);
    for (unsigned helper = 0; helper < helpers; ++helper) {
      if (!crew.offer([self] { self->help(); })) return;
    }
  }

  // The caller's claim on the piece the hash needs next, unless a helper has it already.
  bool claim(std::size_t piece) {
    if (!helped) return true;  // no helper was asked
    if (!next.compare_exchange_strong(piece, piece + 1, std::memory_order_acq_rel)) return false;
    helped[piece].landed.store(true, std::memory_order_relaxed);  // nothing to wait for
    return true;
  }

  // A helper's part: reads, counts and searches the pieces it claims, one at a time in order,
  // until none is left.
  void help() {
    for (std::size_t piece = next.fetch_add(1, std::memory_order_acq_rel); piece < pieces;
         piece = next.fetch_add(1, std::memory_order_acq_rel)) {
      HelpersPiece& slot = helped[piece];
      const std::size_t at = piece * PieceBytes;
      try {
        slot.filled = read_piece(file, bytes + at, at, piece_size(piece));
        if (slot.filled) {
          if (plan.count_bytes) {
            ByteCensus census;
            census.count(bytes + at, *slot.filled);
            slot.counts = census.totals();
            slot.all_text = !holds_non_text(bytes + at, *slot.filled);
          }
          slot.marks = search_between(at, at + *slot.filled);
        }
      } catch (...) {
        slot.failure = std::current_exception();
      }
      slot.landed.store(true, std::memory_order_release);
      slot.landed.notify_one();
    }
  }

  // Ends the helpers' claims and waits for the pieces claimed so far, whose bytes land in the
  // caller's storage.
  void close() {
    if (!helped) return;
    const std::size_t claimed = std::min(next.exchange(pieces, std::memory_order_acq_rel), pieces);
    for (std::size_t piece = 1; piece < claimed; ++piece) {
      helped[piece].landed.wait(false, std::memory_order_acquire);
    }
  }

  const platform::ReadOnlyFile& file;
  char* const bytes;
  const std::size_t wanted;
  const std::size_t pieces;
  HeadPlan plan;
  std::atomic<std::size_t> next{1};  // the next piece to claim: the first is the caller's
  std::unique_ptr<HelpersPiece[]> helped;
};

HashedHead::HashedHead(OpenFileHead opened,
                       const std::function<HeadPlan(std::string_view first_piece)>& plan,
                       bool sha_instructions, platform::WorkerCrew& crew)
    : head_(std::move(opened)),
      sha_instructions_(sha_instructions && platform::Sha256Blocks::supported()),
      hash_(std::make_unique<Hash>(sha_instructions_)) {
  const std::size_t wanted = head_size(head_.checked_size);
  head_.bytes = take_spare_head();
  // The reads overwrite the storage, so it is not filled with zeros first; the callback is
  // handed the capacity, which may be more than was asked for, and must not throw.
  std::exception_ptr failure;
  head_.bytes.resize_and_overwrite(wanted, [&](char* bytes, std::size_t) {
    try {
      return take_head(bytes, wanted, plan, crew);
    } catch (...) {
      failure = std::current_exception();
      return std::size_t{0};
    }
  });
  if (failure) std::rethrow_exception(failure);
}

std::size_t HashedHead::take_head(char* bytes, std::size_t wanted,
                                  const std::function<HeadPlan(std::string_view)>& plan,
                                  platform::WorkerCrew& crew) {
  auto board = std::make_shared<Board>(head_.file, bytes, wanted);
  // However this ends, no helper writes into the storage once it is the caller's again.
  struct CloseBoard {
    Board& board;
    ~CloseBoard() { board.close(); }
  } close_board{*board};

  auto first = read_piece(head_.file, bytes, 0, board->piece_size(0));
  if (!first) {
    read_error_ = first.error();
    return 0;
  }
  board->plan = plan(std::string_view(bytes, *first));
  count_bytes_ = board->plan.count_bytes;
  all_text_ = count_bytes_;
  // Without a helper the caller does the rest.
  if (*first == board->piece_size(0) && wanted > ShareAbove) board->share(crew, board);
  hash_own_piece(*board, 0, *first);
  std::size_t size = *first;
  for (std::size_t piece = 1; piece < board->pieces && size == piece * PieceBytes; ++piece) {
    const std::size_t at = piece * PieceBytes;
    if (board->claim(piece)) {
      auto filled = read_piece(head_.file, bytes + at, at, board->piece_size(piece));
      if (!filled) {
        read_error_ = filled.error();
        return size;
      }
      hash_own_piece(*board, at, *filled);
      size += *filled;
      continue;
    }
    HelpersPiece& slot = board->helped[piece];
    slot.landed.wait(false, std::memory_order_acquire);
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (!slot.filled) {
      read_error_ = slot.filled.error();
      return size;
    }
    hash_helpers_piece(*board, piece, at, *slot.filled);
    size += *slot.filled;
  }
  return size;
}

void HashedHead::hash_own_piece(const Board& board, std::size_t at, std::size_t size) {
  // The text view starts back over the end of the piece before, so that what spans the two
  // is found.
  const std::size_t from = at - std::min(at, board.plan.search_overlap);
  char* const text = text_scratch(at + size - from);
  write_printable_text(board.bytes + from, text, at - from);
  // Pointers held by value: the compiler then knows the counters' stores cannot move them,
  // and keeps them in registers through the loop.
  const char* const start = board.bytes + from;
  auto make_text = [start, text](const char* piece, std::size_t count) {
    write_printable_text(piece, text + (piece - start), count);
  };
  const std::string_view bytes(board.bytes + at, size);
  // Plain text alone needs no counts (see all_text()): its pieces wait to be counted until the
  // head turns out to hold more.
  if (all_text_ && holds_non_text(bytes.data(), size)) count_what_was_text(board.bytes);
  if (all_text_) uncounted_.emplace_back(at, size);
  if (count_bytes_ && !all_text_) {
    hash_->sha.update(bytes, [&census = census_, make_text](const char* piece, std::size_t count) {
      census.count(piece, count);
      make_text(piece, count);
    });
  } else {
    hash_->sha.update(bytes, make_text);
  }
  marks_ |= board.plan.search(std::string_view(text, at + size - from));
}

void HashedHead::hash_helpers_piece(const Board& board, std::size_t piece, std::size_t at,
                                    std::size_t size) {
  const HelpersPiece& slot = board.helped[piece];
  hash_->sha.update(std::string_view(board.bytes + at, size));
  if (count_bytes_) {
    for (std::size_t value = 0; value < slot.counts.size(); ++value) {
      helpers_counts_[value] += slot.counts[value];
    }
    if (all_text_ && !slot.all_text) count_what_was_text(board.bytes);
  }
  // The helper searched its piece alone; what spans the piece before and this one is found
  // here.
  const std::size_t overlap = board.plan.search_overlap;
  marks_ |=
      slot.marks | board.search_between(at - std::min(at, overlap), at + std::min(size, overlap));
}

HashedHead::~HashedHead() { reuse_for_next_head(std::move(head_.bytes)); }

void HashedHead::count_what_was_text(const char* head) {
  all_text_ = false;
  count_uncounted(head);
}

void HashedHead::count_uncounted(const char* head) {
  for (const auto& [at, size] : std::exchange(uncounted_, {})) census_.count(head + at, size);
}

ByteCounts HashedHead::byte_counts() {
  if (!count_bytes_) {
    census_.count(head_.bytes.data(), head_.bytes.size());
    count_bytes_ = true;
  }
  count_uncounted(head_.bytes.data());
  ByteCounts totals = census_.totals();
  for (std::size_t value = 0; value < totals.size(); ++value)
    totals[value] += helpers_counts_[value];
  return totals;
}

std::string HashedHead::hex() {
  RestOfFile rest(head_);
  for (;;) {
    if (auto digest = rest.hash_next(hash_->sha, head_)) return std::move(*digest);
  }
}

}  // namespace file_access
