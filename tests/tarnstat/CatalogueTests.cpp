// The message catalogue template the build makes for tarnstat: every text the sources mark
// for translation is in it, and each is a whole message a translator can work with, not a
// piece that only makes sense glued to others.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Subcommand.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The C or catalogue string literal starting at text[at] (its opening quote), escapes
// resolved; at is moved past it.
std::string literal(const std::string& text, size_t& at) {
  std::string value;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\') {
      value += text[at];
      continue;
    }
    const char escaped = text[++at];
    value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  ++at;
  return value;
}

// Adjacent literals starting at text[at], joined as the compiler joins them; false when no
// literal starts there (after blanks and line ends).
bool literals(const std::string& text, size_t& at, std::string& value) {
  const auto skip = [&] {
    while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  skip();
  if (at >= text.size() || text[at] != '"') return false;
  value.clear();
  while (at < text.size() && text[at] == '"') {
    value += literal(text, at);
    skip();
  }
  return true;
}

// The msgid and msgid_plural texts of a .pot file, the header's empty one left out.
std::set<std::string> templateTexts(const std::string& pot) {
  std::set<std::string> texts;
  static const std::regex keyword(R"(^(msgid|msgid_plural) )", std::regex::multiline);
  for (auto it = std::sregex_iterator(pot.begin(), pot.end(), keyword);
       it != std::sregex_iterator(); ++it) {
    size_t at = static_cast<size_t>(it->position() + it->length());
    std::string text;
    if (literals(pot, at, text) && !text.empty()) texts.insert(text);
  }
  return texts;
}

// The texts the sources mark: the literals given to gettext, ngettext (both), gettext_noop and
// say. A call on anything but a literal marks nothing.
std::vector<std::string> markedTexts(const std::string& source) {
  std::vector<std::string> texts;
  static const std::regex marker(R"(\b(gettext|ngettext|gettext_noop|say)\s*\()");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), marker);
       it != std::sregex_iterator(); ++it) {
    size_t at = static_cast<size_t>(it->position() + it->length());
    std::string text;
    if (!literals(source, at, text)) continue;
    texts.push_back(text);
    if ((*it)[1] != "ngettext") continue;
    while (at < source.size() && isspace(static_cast<unsigned char>(source[at]))) ++at;
    if (at < source.size() && source[at] == ',' && literals(source, ++at, text))
      texts.push_back(text);
  }
  return texts;
}

class CatalogueTests : public ::testing::Test {
 protected:
  const std::set<std::string> texts_ = templateTexts(readFile(TARNSTAT_POT));
};

TEST_F(CatalogueTests, EveryMarkedTextOfTheSourcesIsInTheTemplate) {
  size_t marked = 0;
  for (const auto& file : std::filesystem::directory_iterator(TARNSTAT_SOURCE_DIR)) {
    const std::string extension = file.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    for (const std::string& text : markedTexts(readFile(file.path()))) {
      ++marked;
      EXPECT_EQ(texts_.count(text), 1u) << file.path().filename() << ": \"" << text << "\"";
    }
  }
  EXPECT_GE(marked, texts_.size()) << "the marks were not found in the sources";
}

TEST_F(CatalogueTests, TheSubcommandTableIsTranslatedFromTheTemplate) {
  for (size_t i = 0; i < tarnstat::kSubcommandCount; ++i)
    EXPECT_EQ(texts_.count(tarnstat::kSubcommands[i].summary), 1u)
        << tarnstat::kSubcommands[i].summary;
}

TEST_F(CatalogueTests, EveryTextIsAWholeMessage) {
  ASSERT_FALSE(texts_.empty());
  for (const std::string& text : texts_) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    EXPECT_FALSE(blank(text.front()) || blank(text.back()))
        << "\"" << text << "\" is a piece of a message: it starts or ends with a blank";
  }
}

}  // namespace
