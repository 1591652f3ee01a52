/*
 * Builds the index that LoweredStretches answers from. One pass lower-cases the text and records
 * where each ASCII run starts in both the text and the lowered form. A second pass records every
 * start of every word in the lowered text. A question about text[begin, end) then maps both ends
 * into the lowered text and binary-searches one word's start list.
 */
#include "scanner/conversation_shown_text.h"

#include <algorithm>

#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace scanner {

LoweredStretches::LoweredStretches(std::string_view text, std::span<const std::string_view> words)
    : text_(text), words_(words.begin(), words.end()), occurrences_(words.size()) {
  std::string lowered;
  lowered.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    if (is_ascii(text[at])) {
      ascii_runs_.push_back({at, lowered.size()});
      while (end < text.size() && is_ascii(text[end])) lowered.push_back(ascii_lower(text[end++]));
    } else {
      while (end < text.size() && !is_ascii(text[end])) ++end;
      lowered += platform::to_lower(text.substr(at, end - at));
    }
    at = end;
  }
  lowered_size_ = lowered.size();
  for (std::size_t word = 0; word < words_.size(); ++word) {
    for (std::size_t at = lowered.find(words_[word]); at != std::string::npos;
         at = lowered.find(words_[word], at + 1)) {
      occurrences_[word].push_back(at);
    }
    if (!occurrences_[word].empty()) occurring_words_.push_back(word);
  }
}

std::size_t LoweredStretches::lowered_offset(std::size_t offset) const {
  if (offset == text_.size()) return lowered_size_;
  if (offset == 0) return 0;
  // By the precondition, the byte before this one is ASCII. An ASCII byte lowers to exactly one
  // byte, so that byte's lowered position plus one is where this byte's lowered form begins.
  if (!is_ascii(text_[offset])) return lowered_offset(offset - 1) + 1;  // right after ASCII
  const auto run = std::ranges::upper_bound(ascii_runs_, offset, {}, &AsciiRun::text_at) - 1;
  return run->lowered_at + (offset - run->text_at);
}

bool LoweredStretches::contains(std::size_t begin, std::size_t end, std::size_t word) const {
  return contains_lowered(lowered_offset(begin), lowered_offset(end), word);
}

bool LoweredStretches::contains_lowered(std::size_t lowered_begin, std::size_t lowered_end,
                                        std::size_t word) const {
  const std::vector<std::size_t>& starts = occurrences_[word];
  const auto first = std::ranges::lower_bound(starts, lowered_begin);
  // All occurrences of one word have the same length, so the first one at or after lowered_begin
  // ends earliest; if it overruns lowered_end, so does every later one.
  return first != starts.end() && *first + words_[word].size() <= lowered_end;
}

}  // namespace scanner
