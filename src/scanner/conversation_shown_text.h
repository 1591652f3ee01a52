// Answers, for the many shown texts of one message's links, which ASCII words their full
// lower-case forms contain, in time linear in the message however much the texts overlap.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// The stretches asked about must begin right after an ASCII byte (or at the start) and end
// at an ASCII byte (or at the end), as a link's shown text lies between ASCII markers. The
// lower-case form of such a stretch then holds an ASCII word exactly where the lower-cased
// message holds it inside the stretch's part: the lower-casing of every character but the
// capital sigma is the same wherever it stands, and the sigma's two forms are both non-ASCII.
class LoweredStretches {
 public:
  // The words must be ASCII and not empty, and outlive the index.
  LoweredStretches(std::string_view text, std::span<const std::string_view> words);

  // Whether the lower-case form of text[begin, end) contains words[word].
  bool contains(std::size_t begin, std::size_t end, std::size_t word) const;

  // The first word, in list order, that the lower-case form of text[begin, end) contains and
  // for which `accepted` holds; words.size() when there is none. Words that the text does not
  // hold at all are never looked at.
  template <class Accepted>
  std::size_t first_contained(std::size_t begin, std::size_t end, Accepted accepted) const {
    if (occurring_words_.empty()) return words_.size();
    const std::size_t lowered_begin = lowered_offset(begin);
    const std::size_t lowered_end = lowered_offset(end);
    for (std::size_t word : occurring_words_) {
      if (contains_lowered(lowered_begin, lowered_end, word) && accepted(word)) return word;
    }
    return words_.size();
  }

 private:
  std::size_t lowered_offset(std::size_t offset) const;
  bool contains_lowered(std::size_t lowered_begin, std::size_t lowered_end, std::size_t word) const;

  // Where a maximal run of ASCII bytes starts in the text and in the lowered text.
  struct AsciiRun {
    std::size_t text_at;
    std::size_t lowered_at;
  };

  std::string_view text_;
  std::size_t lowered_size_ = 0;
  std::vector<AsciiRun> ascii_runs_;
  std::vector<std::string_view> words_;
  std::vector<std::vector<std::size_t>> occurrences_;  // per word, starts in the lowered text
  std::vector<std::size_t> occurring_words_;           // the words with any, in list order
};

}  // namespace scanner
