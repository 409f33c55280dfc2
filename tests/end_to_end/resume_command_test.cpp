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

// The words as given and what the parser found in them: the seed a run
// chose from the clock, --resume once, and the options never guessed from
// the words (a value may be spelled "--resume" or "--").
TEST(ResumeCommandTest, AddsTheSeedItChoseAndResumeOnce) {
  const auto command = [](std::vector<std::string> words, bool has_seed, bool resume,
                          size_t options_end = 0) {
    CommandLine c{std::move(words), 0, has_seed, resume};
    c.options_end = options_end == 0 ? c.words.size() : options_end;
    return c;
  };
  EXPECT_EQ(ResumeCommand(command({"quorlen", "--out", "my run"}, false, false), 1234),
            "quorlen --out 'my run' --seed 1234 --resume");
  EXPECT_EQ(ResumeCommand(command({"./quorlen", "--seed", "5", "--resume"}, true, true), 5),
            "./quorlen --seed 5 --resume");
  // A value spelled like the option is no --resume.
  EXPECT_EQ(ResumeCommand(command({"quorlen", "--out", "--resume"}, false, false), 9),
            "quorlen --out --resume --seed 9 --resume");
  EXPECT_EQ(ResumeCommand(command({"quorlen", "--out=--resume", "--seed", "4"}, true, false), 4),
            "quorlen --out=--resume --seed 4 --resume");
  // After "--" no word is an option: the new ones go before everything.
  EXPECT_EQ(ResumeCommand(command({"quorlen", "--seed", "5", "--"}, true, false, 3), 5),
            "quorlen --resume --seed 5 --");
  // A "--" that is the value of --out ends nothing.
  EXPECT_EQ(ResumeCommand(command({"quorlen", "--out", "--"}, false, false), 6),
            "quorlen --out -- --seed 6 --resume");
}

}  // namespace
}  // namespace quorlen
