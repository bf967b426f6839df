#include "shell/main_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

#include "platform/cp1250.h"
#include "platform/qt/qt_services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"

namespace shell {

std::string MainWindowCaption(const std::string& executable_file_name) {
  const std::string base = executable_file_name.substr(0, executable_file_name.find('.'));
  return platform::Utf8ToCp1250(base) + " - " + resources::LocalString(1);
}

TForm1::TForm1(const QString& executable_name) : printmemo(new QPlainTextEdit(this)) {
  setWindowTitle(platform::ToQString(MainWindowCaption(executable_name.toStdString())));
  move(192, 107);
  resize(500, 350);
  printmemo->setObjectName("printmemo");
  printmemo->setReadOnly(true);
  printmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  printmemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  printmemo->setAccessibleName(windowTitle());
  setCentralWidget(printmemo);
  runtime::Machine().screenChanged = [this] { refreshScreen(); };
  refreshScreen();
}

void TForm1::refreshScreen() {
  QStringList lines;
  for (const std::string& line : runtime::Machine().screenLines) lines << platform::ToQString(line);
  printmemo->setPlainText(lines.join('\n'));
}

}  // namespace shell
