#pragma once
// The program's arguments: --help and --version answer and end the program; with no arguments it
// runs; anything else is an error shown with the usage text.
#include <QStringList>

#include <string>

namespace shell {

struct CommandLine {
  enum class Action { Run, Answer, Refuse };
  Action action = Action::Run;
  std::string text;  // the answer (for standard output) or the error with the usage (for standard error)
};

// `arguments` as QCoreApplication::arguments() gives them, the program's path first.
CommandLine ReadCommandLine(const QStringList& arguments);

}  // namespace shell
