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

// The arguments without the toolkit's own options (-platform xcb, -style Fusion, -display :1, ...),
// which the application takes once it exists: so that the command line is read, and a wrong one
// refused, before anything needs a display.
QStringList WithoutToolkitOptions(const QStringList& arguments);

}  // namespace shell
