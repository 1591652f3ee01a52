/*
 * Tries several ways of cutting a paste into messages and keeps the first that applies: a
 * separator line, then header lines, then blank lines, then the whole text. A separator split is
 * taken whenever its separator occurs, even if nothing survives trimming. Header and blank-line
 * splits are kept only when they give at least two messages.
 */
#include "scanner/conversation_split.h"

#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

// Returns one more piece than there are separator matches, with empty pieces kept: "a\n\nb" split
// at "\n" gives "a", "", "b".
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = text.find(separator, start);
    if (found == std::string_view::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> non_empty_trimmed(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> kept;
  for (std::string_view piece : pieces) {
    const std::string_view trimmed = platform::trim_white_space(piece);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  return kept;
}

std::string_view skip_leading_white_space(std::string_view line) {
  std::size_t offset = 0;
  while (offset < line.size()) {
    std::size_t next = offset;
    if (!platform::is_white_space(platform::next_code_point(line, next))) break;
    offset = next;
  }
  return line.substr(offset);
}

bool is_header_line(std::string_view line) {
  const std::string_view rest = skip_leading_white_space(line);
  if (rest.starts_with("[")) return contains(rest, "] ") && contains(rest, ": ");
  // A line starting with a digit must hold both ") " and ": ". For example, "3) Ann: hi" counts as
  // a header, while "3 apples: red" does not.
  if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
    return contains(rest, ") ") && contains(rest, ": ");
  }
  return rest.starts_with("From:") || rest.starts_with("Sent:") ||
         rest.starts_with("---------- Original Message") ||
         (rest.starts_with("On ") && contains(rest, " wrote:"));
}

// Each message runs from one header line up to the next; lines before the first header belong
// to none. Fewer than two header lines give no messages.
std::vector<std::string> split_at_header_lines(std::string_view text) {
  std::vector<std::string_view> lines = split_at(text, "\n");
  for (std::string_view& line : lines) {
    // Dropping the carriage return makes CRLF text split exactly as LF text does.
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  std::vector<std::string> messages;
  std::size_t header_lines = 0;
  for (std::string_view line : lines) {
    if (is_header_line(line)) {
      ++header_lines;
      messages.emplace_back(line);
    } else if (!messages.empty()) {
      messages.back().append("\n").append(line);
    }
  }
  // With only one header line, everything after it would form a single message, so this case is
  // left to the blank-line split.
  if (header_lines < 2) return {};
  std::erase_if(messages, [](const std::string& message) {
    return platform::trim_white_space(message).empty();
  });
  return messages;
}

}  // namespace

std::vector<std::string> collect_message_pieces(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> kept;
  for (std::string_view piece : pieces) {
    const std::string_view trimmed = platform::trim_white_space(piece);
    if (trimmed.size() >= MinPieceBytes) kept.emplace_back(trimmed);
  }
  return kept;
}

std::vector<std::string> split_messages(std::string_view text) {
  // "---" is tried before "===", so a text holding both is split at "\n---\n" only, and its "==="
  // lines stay inside the pieces.
  for (std::string_view separator : {"\n---\n", "\n===\n"}) {
    if (contains(text, separator)) return non_empty_trimmed(split_at(text, separator));
  }
  std::vector<std::string> messages = split_at_header_lines(text);
  if (messages.size() >= 2) return messages;
  messages = collect_message_pieces(split_at(text, "\n\n"));
  if (messages.size() >= 2) return messages;
  return {std::string(text)};
}

}  // namespace scanner
