/*
 * Parses one blacklist line into the caller's entry: a keyword, components of dotted indices
 * separated by blanks, and an optional comment. The entry's line pointer is the input and survives
 * each reset; the other members are results. A blank line or a lone comment succeeds with ncomps
 * 0, which is what tells it from an exp line, whose token type is 0 too.
 */
#include "post/xcpBlacklist.h"

#include <limits.h>
#include <string.h>

#include <string_view>

namespace {

// Empties every member but the line.
void reset(xcp_parse_blacklist_t& entry) {
  char* const line = entry.line;
  memset(&entry, 0, sizeof entry);
  entry.line = line;
}

// The keyword of each token type, in token-type order.
constexpr std::string_view kKeywords[XCP_BL_TOKEN_COUNT] = {
    "exp",    "slot",     "port",     "portpair", "abus",   "dbus",  "rbus",
    "cplane", "membrd",   "memport",  "pmbank",   "lmbank", "iobus", "ioadapt",
    "link",   "exp_abus", "exp_dbus", "exp_rbus", "core",
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t skipBlanks(const char* text, size_t at, size_t end) {
  while (at < end && isBlank(text[at])) ++at;
  return at;
}

int setComment(xcp_parse_blacklist_t& entry, const char* text, size_t length) {
  // The terminating zero needs a place, so the longest comment accepted is one character shorter
  // than XCP_BL_COMMENT_SIZE.
  if (length >= XCP_BL_COMMENT_SIZE) return XCP_BL_ERR_COMMENT_LENGTH;
  memcpy(entry.comment, text, length);
  entry.comment[length] = '\0';
  return 0;
}

int keyword(std::string_view word) {
  for (int t = 0; t < XCP_BL_TOKEN_COUNT; ++t)
    if (kKeywords[t] == word) return t;
  return -1;
}

// One component at text[at]: dotted decimal indices. Moves at past it.
int parseComponent(const char* text, size_t& at, size_t end, int (&indices)[XCP_BL_MAX_INDICES],
                   int& count) {
  count = 0;
  for (;;) {
    if (at >= end || text[at] < '0' || text[at] > '9') return XCP_BL_ERR_NUMBER;
    long long value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at++] - '0');
      // Checked after each digit, so the long long cannot overflow however many digits follow:
      // 2147483647 passes, 2147483648 is refused.
      if (value > INT_MAX) return XCP_BL_ERR_NUMBER;
    }
    if (count == XCP_BL_MAX_INDICES) return XCP_BL_ERR_INDICES;
    indices[count++] = static_cast<int>(value);
    if (at >= end || text[at] != '.') return 0;
    // A dot must be followed by another number: 3.4 gives two indices, while 3. fails at the top
    // of the loop.
    ++at;
  }
}

int parseComponents(xcp_parse_blacklist_t& entry, const char* text, size_t at, size_t end) {
  for (;;) {
    int indices[XCP_BL_MAX_INDICES] = {};
    int count = 0;
    if (const int rc = parseComponent(text, at, end, indices, count)) return rc;
    if (entry.ncomps == XCP_BL_MAX_COMPONENTS) return XCP_BL_ERR_COMPONENTS;
    // The first component fixes the index count for the whole line: 0.1 2.3 passes, 0.1 2 is
    // refused.
    if (entry.ncomps == 0) entry.nindices = count;
    if (count != entry.nindices) return XCP_BL_ERR_INDICES;
    memcpy(entry.comps[entry.ncomps++], indices, sizeof indices);

    if (at == end) return 0;
    // Two tabs are what the writer puts before a comment; the comment after them is kept as
    // it stands, leading blanks included.
    if (end - at >= 2 && text[at] == '\t' && text[at + 1] == '\t')
      return setComment(entry, text + at + 2, end - at - 2);
    if (!isBlank(text[at])) return XCP_BL_ERR_NUMBER;
    at = skipBlanks(text, at, end);
    if (at == end) return 0;
    if (text[at] == '#') return setComment(entry, text + at, end - at);
  }
}

}  // namespace

extern "C" int xcp_parse_blacklist_line(xcp_parse_blacklist_t* entry) {
  if (entry == nullptr) return XCP_BL_ERR_NO_LINE;
  reset(*entry);
  const char* text = entry->line;
  if (text == nullptr) return XCP_BL_ERR_NO_LINE;

  size_t end = strlen(text);
  if (end > 0 && text[end - 1] == '\n') --end;
  // One newline at the very end was dropped above; another one anywhere is an error.
  if (memchr(text, '\n', end) != nullptr) return XCP_BL_ERR_NEWLINE;

  size_t at = skipBlanks(text, 0, end);
  if (at == end) return 0;
  // Passes the whole line, leading blanks included, whereas a # comment after components starts at
  // its #.
  if (text[at] == '#') return setComment(*entry, text, end);

  const size_t wordStart = at;
  while (at < end && !isBlank(text[at])) ++at;
  const int token = keyword(std::string_view(text + wordStart, at - wordStart));
  if (token < 0) return XCP_BL_ERR_KEYWORD;
  entry->toktype = token;
  at = skipBlanks(text, at, end);
  if (at == end) return XCP_BL_ERR_COMPONENTS;
  const int rc = parseComponents(*entry, text, at, end);
  // Nothing half-parsed is handed back.
  if (rc != 0) reset(*entry);
  return rc;
}
