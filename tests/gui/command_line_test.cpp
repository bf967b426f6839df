// The program's arguments.
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace {

using Action = shell::CommandLine::Action;

TEST(CommandLine, HelpAndVersionAnswerNothingRunsAndAnythingElseIsRefusedWithTheUsage) {
  struct Case {
    QStringList arguments;
    Action action;
    // A substring that the text must contain, so a row pins only the part it is about: the -h row
    // looks for "--version" to show that the usage lists that option.
    const char* textHolds;
  };
  // The refusal rows span the message, a blank line and the start of the usage, which fixes their
  // order; the unknown option is quoted without its dashes.
  const Case cases[] = {
      {{"/usr/bin/lunira"}, Action::Run, ""},
      {{"/usr/bin/lunira", "--help"}, Action::Answer, "Usage: lunira [options]"},
      {{"lunira", "-h"}, Action::Answer, "--version"},
      {{"lunira", "--help-all"}, Action::Answer, "Usage: lunira [options]"},
      {{"lunira", "--version"}, Action::Answer, "lunira " LUNIRA_VERSION "\n"},
      {{"lunira", "--frobnicate"}, Action::Refuse, "Unknown option 'frobnicate'.\n\nUsage: lunira"},
      {{"lunira", "game.bas"}, Action::Refuse, "Unexpected argument 'game.bas'.\n\nUsage: lunira"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its arguments, since the checks below are shared by all rows.
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const shell::CommandLine line = shell::ReadCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_NE(line.text.find(c.textHolds), std::string::npos) << line.text;
  }
}

TEST(CommandLine, TheToolkitsOptionsAreLeftToItAndEverythingElseIsRead) {
  struct Case {
    QStringList arguments;
    QStringList kept;
  };
  // An option's value goes with it, whether separate or joined by "=": in the first row
  // "-platform" and "offscreen" both go, leaving two of four arguments. Unknown options stay, so
  // ReadCommandLine can still refuse them.
  const Case cases[] = {
      {{"lunira", "-platform", "offscreen", "--version"}, {"lunira", "--version"}},
      {{"lunira", "-style=Fusion", "-reverse", "--display", ":1"}, {"lunira"}},
      {{"lunira", "--bogus", "-qmljsdebugger=port:1"}, {"lunira", "--bogus"}},
      {{"lunira", "game.bas", "-h"}, {"lunira", "game.bas", "-h"}},
      {{"-platform"}, {"-platform"}},  // the program's own path is never an option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(shell::WithoutToolkitOptions(c.arguments), c.kept);
  }
}

}  // namespace
