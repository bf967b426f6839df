#pragma once
// The main window: the 24 lines of the virtual screen in a read-only text area.
#include <QMainWindow>

class QPlainTextEdit;

namespace shell {

class TForm1 final : public QMainWindow {  // prescribed name
 public:
  explicit TForm1(const QString& executable_name);

  // Shows the screen lines as they stand now.
  void refreshScreen();

 private:
  QPlainTextEdit* printmemo;  // prescribed name
};

// "<executable name up to its first '.'> - <LocalString(1)>", Windows-1250.
std::string MainWindowCaption(const std::string& executable_file_name);

}  // namespace shell
