// Cutting a pasted conversation into its messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// Pieces of a blank-line split shorter than this many bytes are dropped.
constexpr std::size_t MinPieceBytes = 21;

// The messages of the text, by the first form that applies: "---" separator lines, "==="
// separator lines, header lines (chat stamps, e-mail headers, quote introductions), blank
// lines, else the whole text as one message. Empty only when a separator left nothing.
std::vector<std::string> split_messages(std::string_view text);

// The pieces trimmed of white space, keeping those of at least MinPieceBytes bytes, in order.
std::vector<std::string> collect_message_pieces(const std::vector<std::string_view>& pieces);

}  // namespace scanner
