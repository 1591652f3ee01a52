/*
 * Checks split_messages, which tries several ways of cutting a pasted conversation and keeps the
 * first that yields messages. The order is separator lines of dashes, then of equals, then
 * header-like lines, then blank lines. Header forms include mail headers, stamped or numbered chat
 * lines, original-message markers and quote introductions. With blank lines, pieces shorter than
 * 21 bytes are dropped, and a single surviving piece means the text comes back as received. When
 * no form applies, the whole text is one message. collect_message_pieces is checked on its own: it
 * trims pieces and keeps those of at least 21 bytes.
 */
#include "scanner/conversation_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;

TEST(SplitMessages, UsesTheFirstFormThatApplies) {
  struct Case {
    const char* name;
    std::string text;
    Messages expected;
  };
  // Each case pins one rule of the order. For example, once dash separators are found, equals
  // lines stay inside the pieces. A single "From:" header is not enough to split on, so that text
  // falls through to blank lines.
  const std::vector<Case> cases = {
      {"dash separator, no minimum length", "Hi\n---\nYo", {"Hi", "Yo"}},
      {"a separator alone leaves nothing", "\n---\n", {}},
      {"one piece before a trailing separator", "Hi\n---\n", {"Hi"}},
      {"pieces trimmed, empty ones dropped", "  A  \n---\n \n---\n B ", {"A", "B"}},
      {"equals separator", "One\n===\nTwo", {"One", "Two"}},
      {"dashes win over equals", "a\n===\nb\n---\nc", {"a\n===\nb", "c"}},
      {"separators win over header lines",
       "From: a\nhello\n---\nFrom: b\nbye",
       {"From: a\nhello", "From: b\nbye"}},
      {"an e-mail quote block: Sent: starts a message",
       "From: A\nSent: B\nTo: C",
       {"From: A", "Sent: B\nTo: C"}},
      {"lines before the first header belong to no message",
       "intro line\nFrom: A\nbody\nFrom: B",
       {"From: A\nbody", "From: B"}},
      {"chat lines with a bracketed stamp",
       "[10:01] Ann: hi\n[10:02] Bob: yo\nmore",
       {"[10:01] Ann: hi", "[10:02] Bob: yo\nmore"}},
      {"numbered chat lines", "1) Ann: hi\n2) Bob: yo", {"1) Ann: hi", "2) Bob: yo"}},
      {"original-message markers",
       "---------- Original Message\nbody\n---------- Original Message ----------\nx",
       {"---------- Original Message\nbody", "---------- Original Message ----------\nx"}},
      {"quote introductions",
       "On Mon, Ann wrote:\nhi\nOn Tue, Bob wrote:\nyo",
       {"On Mon, Ann wrote:\nhi", "On Tue, Bob wrote:\nyo"}},
      {"leading blanks are skipped and kept",
       "   From: someone\nx\n\tFrom: other",
       {"   From: someone\nx", "\tFrom: other"}},
      {"header tests are case-sensitive", "FROM: a\nFROM: b", {"FROM: a\nFROM: b"}},
      {"a carriage return ending a line is dropped",
       "From: a\r\nbody\r\nFrom: b\r\n",
       {"From: a\nbody", "From: b\n"}},
      {"a stamp needs its blank after the bracket",
       "[10:01]Ann: hi\n[10:02]Bob: yo",
       {"[10:01]Ann: hi\n[10:02]Bob: yo"}},
      {"one header line falls through to blank lines",
       "From: someone@example.com\n\nThis is a longer second paragraph",
       {"From: someone@example.com", "This is a longer second paragraph"}},
      {"blank-line pieces shorter than 21 bytes are dropped",
       "12345678901234567890\n\n123456789012345678901\n\n  123456789012345678901  ",
       {"123456789012345678901", "123456789012345678901"}},
      {"one long blank-line piece is the whole text as received",
       "short\n\n  This piece is long enough.  ",
       {"short\n\n  This piece is long enough.  "}},
      {"no form applies", "  just one message  ", {"  just one message  "}},
  };
  // Whole vectors are compared, so the count and order of messages matter as much as their text.
  for (const Case& c : cases) {
    EXPECT_EQ(scanner::split_messages(c.text), c.expected) << c.name;
  }
}

// "  12345678901234567890  " trims to 20 bytes and is dropped. The empty piece and the blanks-only
// piece vanish too.
TEST(CollectMessagePieces, TrimsAndKeepsPiecesOfAtLeast21Bytes) {
  const std::vector<std::string_view> pieces = {"  12345678901234567890  ", "123456789012345678901",
                                                "\u00a0\u00a0ééééééééééé\u00a0", "", " \t "};
  // Eleven two-byte letters make 22 bytes; the no-break spaces around them are white space.
  EXPECT_EQ(scanner::collect_message_pieces(pieces),
            (Messages{"123456789012345678901", "ééééééééééé"}));
}

}  // namespace
