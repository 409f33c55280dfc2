// The command a stopped run prints: its own words, quoted so that a shell
// reads each back as it was, and nothing a terminal would act on.
#include "cli/resume_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

TEST(ResumeCommandTest, QuotesEachWordForTheShell) {
  struct Case {
    std::string word;
    std::string quoted;
  };
  const Case cases[] = {
      {"--max-load", "--max-load"},
      {"/data/run_7,a=b:c@d%e+f.g", "/data/run_7,a=b:c@d%e+f.g"},
      {"", "''"},
      {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},
      {"$(rm -rf x)`y`;*?[]{}|&<>~#!\"", "'$(rm -rf x)`y`;*?[]{}|&<>~#!\"'"},
      {"日本語", "'日本語'"},
      {"a\\b", "$'a\\\\b'"},
      {"line\nbreak", "$'line\\x0abreak'"},
      {"\x1b[31mred", "$'\\x1b[31mred'"},
      {"it's\t", "$'it\\'s\\x09'"},
      {"\xff\xfe", "$'\\xff\\xfe'"},
      {"\xc2\x9b", "$'\\xc2\\x9b'"},  // C1 control CSI: acted on by some terminals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(QuoteForShell(c.word), c.quoted);
  }
}

// bash gives back every word as it was ($'...' is bash's, zsh's and ksh's,
// and POSIX since 2024; dash does not read it yet).
TEST(ResumeCommandTest, ShellReadsTheWordsBack) {
  const std::string dir = testing_support::MakeTempDir();
  for (const std::string word :
       {"two words", "it's", "$HOME `id`", "a\\b", "line\nbreak", "\x1b[31m", "\xff\xfe'"}) {
    SCOPED_TRACE(word);
    std::ofstream(dir + "/script") << "printf %s " << QuoteForShell(word) << " > word\n";
    ASSERT_EQ(testing_support::RunProgram({"bash", "script"}, {.cwd = dir}).status, 0);
    EXPECT_EQ(testing_support::ReadFile(dir + "/word"), word);
  }
}

TEST(ResumeCommandTest, AddsTheSeedItChoseAndResumeOnce) {
  EXPECT_EQ(ResumeCommand({"quorlen", "--out", "my run"}, false, 1234),
            "quorlen --out 'my run' --seed 1234 --resume");
  EXPECT_EQ(ResumeCommand({"./quorlen", "--seed", "5", "--resume"}, true, 5),
            "./quorlen --seed 5 --resume");
  // After "--" no word is an option: the new ones go before everything.
  EXPECT_EQ(ResumeCommand({"quorlen", "--seed", "5", "--"}, true, 5),
            "quorlen --resume --seed 5 --");
}

}  // namespace
}  // namespace quorlen
