#pragma once
// The main window: the 24 lines of the virtual screen, the menu and the tone timer. Its start-up
// sequence is shell::StartUp's.
#include <QMainWindow>

#include <functional>
#include <set>
#include <memory>

#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_ui_timer.h"
#include "shell/lifetime.h"

class QAction;
class QMenu;
class QPlainTextEdit;

namespace shell {

// The other windows the menu commands open; set once they exist.
struct Dialogs {
  std::function<void()> sounds;       // Settings / Sounds
  std::function<void()> voice;        // Settings / Voice
  std::function<void()> environment;  // Settings / Environment
  std::function<void()> about;        // Help / About
  // The voice settings window's saving and loading of the voice (used by Start).
  std::function<void()> saveVoiceSettings;
  std::function<void()> loadVoiceSettings;
};

class TForm1 final : public QMainWindow {  // prescribed name
 public:
  // `executable_file_name` gives the caption; `held` is the application's held-key table; `lifetime`
  // holds the sound output and is how every way out ends the program.
  TForm1(const QString& executable_file_name, platform::HeldKeys& held, Lifetime& lifetime);
  ~TForm1() override;

  // The caption and the menus in the language LanguageBase names.
  void captionFromLanguage();

  void StartsubmenuClick();
  void exitsubmenuClick();
  void braillekeyboarditemClick();
  void usesapi5submenuClick();
  void soundssubmenuClick();
  void VoicesubmenuClick();
  void environmentsubmenuClick();
  void aboutsubmenuClick();
  // The Help menu's own: the window's keys said (as F1), the guide opened in the desktop's browser.
  void keysitemClick();
  void guideitemClick();

  // Shows the screen lines as they stand now.
  void refreshScreen();
  // The built-in program that Start runs.
  void setProgram(std::function<void()> program) { m_program = std::move(program); }
  void setDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }
  // Alt+F4, the input dialog's exit button: save the memory image, release the sound, end at once.
  void endProgramNow();

  // Prescribed names of the controls.
  QPlainTextEdit* printmemo;
  QMenu* Programmenu;
  QMenu* settingsmenu;
  QMenu* helpmenu;
  QAction* Startsubmenu;
  QAction* exitsubmenu;
  QAction* braillekeyboarditem;
  QAction* soundssubmenu;
  QAction* Voicesubmenu;
  QAction* usesapi5submenu;
  QAction* environmentsubmenu;
  QAction* aboutsubmenu;
  QAction* keysitem;
  QAction* guideitem;
  platform::QtUiTimer Timer;

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool runInProgress() const;
  void setRunLocked(bool locked);
  // Brings the keys back to this window after a modal dialog (needed without a window manager).
  void takeFocusBack();
  // Shows one of the other windows, then takes the keys back.
  void showDialog(const std::function<void()>& dialog);

  platform::HeldKeys& m_held;
  // The keys (physical, see platform::KeyIdentityOf) whose presses reached the handlers. A release
  // whose press did not (a menu shortcut took it, or another window had the keys) is no key of the
  // program's. Forgotten when the releases may go elsewhere.
  std::set<quint64> m_pressesSeen;
  Lifetime& m_lifetime;
  QString m_executableFileName;
  std::function<void()> m_program;
  // The end of a run, however it ends: the data file closed, the locked items enabled.
  void endRun();
  Dialogs m_dialogs;
};

// "<executable name up to its first '.'> - <the ProductName text>", Windows-1250.
std::string MainWindowCaption(const std::string& executable_file_name);

}  // namespace shell
