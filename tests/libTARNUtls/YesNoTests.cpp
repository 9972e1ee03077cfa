/*
 * Runs yesNo against scripted standard input and compares both the answer and the exact text it
 * prints. For each input, ask puts a temporary file in place of descriptor 0, captures standard
 * output around the call, and gives the old descriptor back on return. The cases cover letter
 * case, asking again after a bad line, and input that ends early.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tarn/YesNo.h"

namespace {

// Feeds standard input from a file holding the given text for the fixture's lifetime.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& input) {
    char name[] = "/tmp/yesnoin.XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The open descriptor keeps the nameless file alive until its last copy is closed.
    unlink(name);
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Writing left the offset at the end, and dup2 shares it; without the rewind yesNo would meet
    // end of file at once.
    lseek(fd, 0, SEEK_SET);
    saved_ = dup(0);
    dup2(fd, 0);
    close(fd);
    // An end-of-file mark left on stdin by an earlier case would outlast the change of descriptor.
    clearerr(stdin);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }

 private:
  int saved_;
};

struct Asked {
  bool answer;
  std::string output;
};

Asked ask(const std::string& input) {
  StdinFrom in(input);
  testing::internal::CaptureStdout();
  bool answer = true;  // yesNo must reset it
  yesNo("Continue", answer);
  return Asked{answer, testing::internal::GetCapturedStdout()};
}

TEST(YesNoTests, Answers) {
  const std::string prompt = "Continue (yes/no)? ";
  struct Case {
    const char* input;
    bool answer;
    std::string output;
  };
  const Case kCases[] = {
      {"yes\n", true, prompt},
      {"YeS\n", true, prompt},
      {"y\n", true, prompt},
      {"Y", true, prompt},
      {"no\n", false, prompt},
      {"NO\n", false, prompt},
      {"n\n", false, prompt},
      {"N\n", false, prompt},
      {"", false, prompt},
      {"\nyes\n", true, prompt + "Invalid answer: \n" + prompt},
      {" yes\nmaybe\nn\n", false,
       prompt + "Invalid answer:  yes\n" + prompt + "Invalid answer: maybe\n" + prompt},
      {"ye", false, prompt},  // end of input, not an invalid answer
      {"yess\n", false, prompt + "Invalid answer: yess\n" + prompt},
      {"%s%n\n", false, prompt + "Invalid answer: %s%n\n" + prompt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const Asked asked = ask(c.input);
    EXPECT_EQ(asked.answer, c.answer);
    EXPECT_EQ(asked.output, c.output);
  }
}

// A runaway line is cut to the answer buffer and still asked again.
TEST(YesNoTests, LongLineIsCut) {
  // Only one refusal is expected for the 1000 characters: 255 are echoed, and the rest of the line
  // must be dropped, not read as further answers.
  const std::string longLine(1000, 'x');
  const Asked asked = ask(longLine + "\ny\n");
  EXPECT_TRUE(asked.answer);
  EXPECT_EQ(asked.output, "Continue (yes/no)? Invalid answer: " + std::string(255, 'x') +
                              "\nContinue (yes/no)? ");
}

}  // namespace
