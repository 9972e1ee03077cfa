#include "tarn/YesNo.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

#include <string>

#include "LibText.h"

namespace {

constexpr size_t kWordLength = 19;   // wide characters of an accepted word
constexpr size_t kLineLength = 255;  // wide characters of an answer; the rest is dropped
constexpr wchar_t kUndecodable = 0xFFFD;

struct Word {
  wchar_t text[kWordLength + 1] = {};
};

// A word in wide characters, cut to its buffer; an untranslatable word falls back to the
// untranslated one, so a broken catalogue can never make an empty line mean yes.
Word toWide(const char* translated, const char* untranslated) {
  Word word;
  for (const char* source : {translated, untranslated}) {
    mbstate_t state{};
    const char* p = source;
    size_t n = mbsrtowcs(word.text, &p, kWordLength, &state);
    if (n != static_cast<size_t>(-1) && n > 0) {
      word.text[n] = L'\0';
      return word;
    }
  }
  word.text[0] = L'\0';
  return word;
}

struct Answer {
  std::wstring line;  // at most kLineLength wide characters
  std::string typed;  // the bytes those characters came from, to show back
  bool endOfInput = false;
};

// One line of standard input without its line feed, decoded in the current locale.
Answer readAnswer() {
  Answer answer;
  std::string bytes;
  const size_t keep = kLineLength * MB_LEN_MAX;
  int c;
  while ((c = getchar()) != EOF && c != '\n')
    if (bytes.size() < keep) bytes += static_cast<char>(c);
  answer.endOfInput = c == EOF;

  mbstate_t state{};
  size_t at = 0;
  while (at < bytes.size() && answer.line.size() < kLineLength) {
    wchar_t wide = 0;
    size_t n = mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      state = mbstate_t{};
      wide = kUndecodable;
      n = 1;
    } else if (n == 0) {
      n = 1;  // an embedded NUL
    }
    answer.line += wide;
    at += n;
  }
  answer.typed = bytes.substr(0, at);
  return answer;
}

bool sameIgnoringCase(const std::wstring& line, const wchar_t* word) {
  size_t i = 0;
  for (; i < line.size() && word[i] != L'\0'; ++i)
    if (towlower(static_cast<wint_t>(line[i])) != towlower(static_cast<wint_t>(word[i])))
      return false;
  return i == line.size() && word[i] == L'\0';
}

}  // namespace

void yesNo(const char* question, bool& answer) {
  using tarn::detail::libText;
  const Word yes = toWide(libText("yes"), "yes");
  const Word no = toWide(libText("no"), "no");
  answer = false;
  for (;;) {
    fputs(question, stdout);
    fputs(libText(" (yes/no)? "), stdout);
    fflush(stdout);
    const Answer reply = readAnswer();
    if (sameIgnoringCase(reply.line, yes.text) || sameIgnoringCase(reply.line, L"y")) {
      answer = true;
      return;
    }
    if (sameIgnoringCase(reply.line, no.text) || sameIgnoringCase(reply.line, L"n")) return;
    if (reply.endOfInput) return;
    fputs(libText("Invalid answer: "), stdout);
    fwrite(reply.typed.data(), 1, reply.typed.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
  }
}
