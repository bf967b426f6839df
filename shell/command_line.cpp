/*
 * Turns the program's arguments into an action and a text, leaving the printing and exiting to the
 * caller. WithoutToolkitOptions is the step before it: it drops the options that belong to Qt,
 * which ReadCommandLine would otherwise refuse as unknown. For example, "lunira -platform xcb
 * --version" becomes "lunira --version", which is then answered.
 */
#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace shell {

CommandLine ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "A talking computer's working environment for blind users: a hockey reaction game that speaks,\n"
      "six-key Braille entry on F D S J K L, and a review of the 24 x 80 screen.");
  // This also adds --help-all, but returns only the option for --help, so the other is asked for
  // by its name below.
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version({"v", "version"}, "Displays version information.");
  parser.addOption(version);
  CommandLine result;
  // The usage names the program as it was called, without its folder (the parser would name it by
  // its whole path, or not at all before the application exists).
  const QString name = arguments.isEmpty() ? QStringLiteral("lunira") : QFileInfo(arguments.first()).fileName();
  // Replaces the first line of the parser's help and keeps everything from the first line break
  // on, so a call as "/usr/bin/lunira" reads "Usage: lunira [options]".
  const auto usage = [&parser, &name] {
    const QString text = parser.helpText();
    return "Usage: " + name + " [options]" + text.mid(text.indexOf('\n'));
  };
  // parse() only reports its result, where process() would show a message and end the program
  // itself. Errors are tested first, so "--help" with a stray argument is refused, not answered.
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    // An empty error text means that parsing succeeded and a positional argument is the cause, so
    // first() has an element.
    const QString error = parser.errorText().isEmpty()
                              ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first())
                              : parser.errorText();
    result.action = CommandLine::Action::Refuse;
    result.text = (error + "\n\n" + usage()).toStdString();
  } else if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    result.action = CommandLine::Action::Answer;
    result.text = usage().toStdString();
  } else if (parser.isSet(version)) {
    result.action = CommandLine::Action::Answer;
    result.text = std::string("lunira ") + LUNIRA_VERSION + "\n";
  }
  // With no option set, the result keeps its default action Run and an empty text.
  return result;
}

QStringList WithoutToolkitOptions(const QStringList& arguments) {
  // The options Qt's GUI and widget applications and its X11 platform document, with a value and without.
  static const QStringList with_value = {
      "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
      "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "title", "name", "visual",
      "ncols", "im", "inputstyle", "fn", "font", "bg", "background", "fg", "foreground", "btn", "button"};
  static const QStringList alone = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap", "testability"};
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    QString option = argument;
    // The program's path, plain words and bare dashes are kept for ReadCommandLine to judge.
    if (i == 0 || !option.startsWith('-') || option == "-" || option == "--") {
      kept << argument;
      continue;
    }
    // One or two dashes are accepted alike, so "-style" and "--style" both give "style".
    option.remove(0, option.startsWith("--") ? 2 : 1);
    const QString name = option.section('=', 0, 0);
    // "-style=Fusion" carries its value and is dropped as one argument; "-style Fusion" is dropped
    // as two further down.
    if (name == "qmljsdebugger" || alone.contains(name) || (with_value.contains(name) && option.contains('='))) continue;
    if (with_value.contains(name)) {
      // If the value is missing at the end of the list, the index just passes the end and the loop
      // stops.
      ++i;  // its value
      continue;
    }
    kept << argument;
  }
  return kept;
}

}  // namespace shell
