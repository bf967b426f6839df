#include "shell/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <memory>

#include "keyboard/keyboard_state.h"
#include "keyboard/main_keys.h"
#include "keyboard/tables.h"
#include "platform/busy_scope.h"
#include "platform/cp1250.h"
#include "platform/file_places.h"
#include "platform/files.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/run_pause.h"
#include "runtime/memory.h"
#include "runtime/print.h"
#include "runtime/screen.h"
#include "runtime/tones.h"
#include "shell/screen_reader.h"
#include "shell/settings.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"

namespace shell {

namespace {

class MainWindowVoice final : public speech::WindowRules {
 public:
  std::vector<std::string> opening(const QWidget& window, const QWidget*) override {
    const runtime::MachineState& machine = runtime::Machine();
    const auto row = static_cast<std::size_t>(machine.ScreenCursor.GetRow());
    std::string text = platform::FromQString(window.windowTitle());
    if (row < machine.screenLines.size() && !machine.screenLines[row].empty()) text += ". " + machine.screenLines[row];
    // Beside a screen reader, once: how to hear one voice, the program's. Said at the first start
    // after one is seen; F1 says it again.
    if (!m_hintLooked) {
      m_hintLooked = true;
      m_screenReader = ScreenReaderListens();
      if (m_screenReader && !ReadScreenReaderHintSaid()) {
        text += ". " + resources::HostText(resources::HostTextId::ScreenReaderHint);
        WriteScreenReaderHintSaid();
      }
    }
    return {text};
  }
  bool saysFocus(const QWidget&, int) override { return false; }
  bool keysCutSpeech() const override { return false; }
  std::string keys(const QWidget& window) override {
    std::string text = resources::HostText(resources::HostTextId::KeysOfMainWindow);
    // A locked Start is a game running: its keys too.
    if (!static_cast<const TForm1&>(window).Startsubmenu->isEnabled()) {
      text += " " + resources::HostText(resources::HostTextId::KeysOfGame);
    }
    if (m_screenReader || ScreenReaderListens()) text += " " + resources::HostText(resources::HostTextId::ScreenReaderHint);
    return text;
  }

 private:
  bool m_hintLooked = false;
  bool m_screenReader = false;
};

}  // namespace

using resources::TextId;
namespace {

using resources::LocalString;

QString Caption(resources::TextId text, bool ellipsis = false) {
  return platform::ToQString(LocalString(text) + (ellipsis ? "..." : ""));
}

// A checkable item with a radio mark that is the only item of its group.
void MakeRadioItem(QAction* action, QObject* owner) {
  auto* group = new QActionGroup(owner);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  action->setCheckable(true);
  group->addAction(action);
}

// A menu command asked for again while it is still under way (its tones, speech or window let the
// keys in) is ignored, rather than run inside itself; a radio item keeps the mark it had.
template <typename Handler>
auto OneAtATime(QAction* const* action, Handler handler) {
  return [action, handler = std::move(handler), busy = std::make_shared<bool>(false)] {
    if (*busy) {
      if ((*action)->isCheckable()) (*action)->setChecked(!(*action)->isChecked());
      return;
    }
    const platform::BusyScope under_way(*busy);
    handler();
  };
}

}  // namespace

std::string MainWindowCaption(const std::string& executable_file_name) {
  const std::string base = executable_file_name.substr(0, executable_file_name.find('.'));
  return platform::Utf8ToCp1250(base) + " - " + LocalString(TextId::ProductName);
}

TForm1::TForm1(const QString& executable_file_name, platform::HeldKeys& held, Lifetime& lifetime)
    : printmemo(new QPlainTextEdit(this)), m_held(held), m_lifetime(lifetime), m_executableFileName(executable_file_name) {
  setObjectName("TForm1");
  move(192, 107);
  resize(500, 350);

  printmemo->setObjectName("printmemo");
  printmemo->setReadOnly(true);
  printmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  printmemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  printmemo->setPlainText("printmemo");
  setCentralWidget(printmemo);

  Programmenu = menuBar()->addMenu(QString());
  Startsubmenu = Programmenu->addAction(QString(), platform::Guarded(OneAtATime(&Startsubmenu, [this] { StartsubmenuClick(); })));
  Startsubmenu->setShortcut(QKeySequence("Ctrl+S"));
  exitsubmenu = Programmenu->addAction(QString(), platform::Guarded([this] { exitsubmenuClick(); }));
  settingsmenu = menuBar()->addMenu(QString());
  braillekeyboarditem = settingsmenu->addAction(QString(), platform::Guarded(OneAtATime(&braillekeyboarditem, [this] { braillekeyboarditemClick(); })));
  braillekeyboarditem->setShortcut(QKeySequence("Ctrl+B"));
  MakeRadioItem(braillekeyboarditem, this);
  settingsmenu->addSeparator();
  soundssubmenu = settingsmenu->addAction(QString(), platform::Guarded(OneAtATime(&soundssubmenu, [this] { soundssubmenuClick(); })));
  soundssubmenu->setShortcut(QKeySequence("Ctrl+D"));
  Voicesubmenu = settingsmenu->addAction(QString(), platform::Guarded(OneAtATime(&Voicesubmenu, [this] { VoicesubmenuClick(); })));
  Voicesubmenu->setShortcut(QKeySequence("Ctrl+H"));
  settingsmenu->addSeparator();
  usesapi5submenu = settingsmenu->addAction(QString(), platform::Guarded(OneAtATime(&usesapi5submenu, [this] { usesapi5submenuClick(); })));
  usesapi5submenu->setShortcut(QKeySequence("Ctrl+P"));
  MakeRadioItem(usesapi5submenu, this);
  environmentsubmenu = settingsmenu->addAction(QString(), platform::Guarded(OneAtATime(&environmentsubmenu, [this] { environmentsubmenuClick(); })));
  environmentsubmenu->setShortcut(QKeySequence("Ctrl+E"));
  helpmenu = menuBar()->addMenu(QString());
  keysitem = helpmenu->addAction(QString(), platform::Guarded([this] { keysitemClick(); }));
  keysitem->setShortcut(QKeySequence(Qt::Key_F1));
  guideitem = helpmenu->addAction(QString(), platform::Guarded([this] { guideitemClick(); }));
  aboutsubmenu = helpmenu->addAction(QString(), platform::Guarded(OneAtATime(&aboutsubmenu, [this] { aboutsubmenuClick(); })));
  speech::GiveVoiceToMenus(*menuBar());
  // When it first gets the keys and whenever it gets them back from another application, the window
  // says its title and the row the cursor is on; its keys and its screen keep their own speech rules.
  new speech::SpokenWindow(*this, std::make_unique<MainWindowVoice>());
  // A run holds still while a menu is open over it: the menu speaks, and the game must not go on
  // unheard behind it. Moving from one menu to the next hides one before the other shows, so the
  // pause ends only when no menu is open once the events of that step are done.
  for (QMenu* menu : {Programmenu, settingsmenu, helpmenu}) {
    connect(menu, &QMenu::aboutToShow, this, [this] {
      if (runInProgress()) runtime::SetRunPaused(true);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
      QTimer::singleShot(0, this, [] {
        if (!QApplication::activePopupWidget()) runtime::SetRunPaused(false);
      });
    });
  }

  runtime::Machine().screenChanged = [this] { refreshScreen(); };
  runtime::InstallSound({nullptr, &m_lifetime.soundOutput(), &Timer});
  // The keys reach the handlers before the text area sees them.
  QCoreApplication::instance()->installEventFilter(this);
}

TForm1::~TForm1() {
  QCoreApplication::instance()->removeEventFilter(this);
  runtime::Machine().screenChanged = nullptr;
  runtime::ResetSound();
}

void TForm1::captionFromLanguage() {
  setWindowTitle(platform::ToQString(MainWindowCaption(m_executableFileName.toStdString())));
  setAccessibleName(windowTitle());
  Programmenu->setTitle(Caption(TextId::ProgramMenu));
  Startsubmenu->setText(Caption(TextId::StartCommand));
  exitsubmenu->setText(Caption(TextId::ExitCommand));
  settingsmenu->setTitle(Caption(TextId::SettingsMenu));
  Voicesubmenu->setText(Caption(TextId::VoiceCommand, true));
  usesapi5submenu->setText(Caption(TextId::UseSapi5Command));
  environmentsubmenu->setText(Caption(TextId::EnvironmentCommand, true));
  // Heard with the word for what it chooses, which its caption does not say.
  environmentsubmenu->setProperty(speech::kSpokenAlso,
                                  platform::ToQString(resources::HostText(resources::HostTextId::LanguageWord)));
  soundssubmenu->setText(Caption(TextId::SoundsCommand, true));
  braillekeyboarditem->setText(Caption(TextId::BrailleKeyboardCommand));
  helpmenu->setTitle(Caption(TextId::HelpMenu));
  aboutsubmenu->setText(Caption(TextId::AboutCommand));
  keysitem->setText(platform::ToQString(resources::HostText(resources::HostTextId::KeysItem)));
  guideitem->setText(platform::ToQString(resources::HostText(resources::HostTextId::GuideItem)));
  printmemo->setAccessibleName(windowTitle());
}

void TForm1::refreshScreen() {
  QStringList lines;
  for (const std::string& line : runtime::Machine().screenLines) lines << platform::ToQString(line);
  printmemo->setPlainText(lines.join('\n'));
  // The caret on the output cursor, and the view scrolled no further than it takes to show it, so that
  // what was just written is in view from the start of its row where the window allows.
  const runtime::tscrcursor& at = runtime::Machine().ScreenCursor;
  const QTextBlock row = printmemo->document()->findBlockByNumber(at.GetRow());
  QTextCursor caret(row.isValid() ? row : printmemo->document()->lastBlock());
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min<int>(at.GetCol(), caret.block().length() - 1));
  printmemo->setTextCursor(caret);
  printmemo->horizontalScrollBar()->setValue(0);
  printmemo->ensureCursorVisible();
}

bool TForm1::runInProgress() const { return !Startsubmenu->isEnabled(); }

void TForm1::setRunLocked(bool locked) {
  for (QAction* item : {Startsubmenu, soundssubmenu, environmentsubmenu, Voicesubmenu, usesapi5submenu}) {
    item->setEnabled(!locked);
  }
  helpmenu->setEnabled(!locked);
}

void TForm1::StartsubmenuClick() {
  runtime::MachineState& machine = runtime::Machine();
  speech::SpeechState& speech = speech::State();
  setRunLocked(true);
  if (!usesapi5submenu->isChecked()) {
    if (speech.VoiceAllowed && m_dialogs.loadVoiceSettings) m_dialogs.loadVoiceSettings();
    if (!speech.SpeechReady && speech.VoiceAllowed) {
      speech::SelectVoiceMode();
      if (m_dialogs.saveVoiceSettings) m_dialogs.saveVoiceSettings();
      if (m_dialogs.loadVoiceSettings) m_dialogs.loadVoiceSettings();
    }
  }
  std::error_code ec;
  if (std::filesystem::exists("data.dta", ec)) {
    machine.DataFile.open("data.dta");
    if (!machine.DataFile.is_open()) throw platform::IoError("Cannot open file 'data.dta'");
  }
  machine.ProgramStarted = true;
  runtime::ResetRuntime();
  try {
    if (m_program) m_program();
    runtime::PrintText(LocalString(TextId::Ready), 0);
  } catch (...) {
    // A run that ends by an error gives the menu back too: to a blind user a locked menu is a
    // locked program. The error goes on to the box.
    endRun();
    throw;
  }
  endRun();
}

void TForm1::endRun() {
  runtime::MachineState& machine = runtime::Machine();
  if (machine.DataFile.is_open()) machine.DataFile.close();
  machine.DataFile.clear();
  setRunLocked(false);
}

void TForm1::exitsubmenuClick() {
  if (!runInProgress()) {
    close();  // saves the memory image on the way out, as the close box does
    return;
  }
  m_lifetime.shutDown(Ending::ExitAtOnce, "the Exit command during a run");
}

void TForm1::endProgramNow() { m_lifetime.shutDown(Ending::ExitAtOnce, "Alt+F4 or the input dialog's exit button"); }

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing during a run ends the process at once, as Exit does then.
  m_lifetime.shutDown(runInProgress() ? Ending::ExitAtOnce : Ending::LeaveEventLoop, "the main window closed");
  event->accept();
}

void TForm1::braillekeyboarditemClick() {
  // The item's mark changes only where this handler says; Qt has already flipped it.
  const bool was_on = !braillekeyboarditem->isChecked();
  braillekeyboarditem->setChecked(was_on);
  if (was_on) {
    braillekeyboarditem->setChecked(false);
    runtime::PlayTones({600}, 50, 3);
    runtime::PlayTones({400}, 50, 3);
  } else {
    runtime::PlayTones({400}, 50, 3);
    runtime::PlayTones({600}, 50, 3);
    braillekeyboarditem->setChecked(true);
  }
  keyboard::Keys().BrailleKeyboard = braillekeyboarditem->isChecked();
  SaveSettings();
}

void TForm1::usesapi5submenuClick() {
  const bool now_on = usesapi5submenu->isChecked();  // Qt has inverted the check already
  speech::State().UseSapi5 = now_on;
  speech::State().SpeechReady = now_on;
  Voicesubmenu->setEnabled(!now_on);
  WriteSapi5(now_on);
  if (now_on) {
    runtime::PlayTones({400}, 50, 3);
    runtime::PlayTones({600}, 50, 3);
  } else {
    runtime::PlayTones({600}, 50, 3);
    runtime::PlayTones({400}, 50, 3);
  }
}

void TForm1::takeFocusBack() {
  activateWindow();
  printmemo->setFocus();
}

void TForm1::showDialog(const std::function<void()>& dialog) {
  if (dialog) dialog();
  takeFocusBack();
}

void TForm1::soundssubmenuClick() { showDialog(m_dialogs.sounds); }
void TForm1::VoicesubmenuClick() { showDialog(m_dialogs.voice); }
void TForm1::environmentsubmenuClick() { showDialog(m_dialogs.environment); }
void TForm1::aboutsubmenuClick() { showDialog(m_dialogs.about); }

void TForm1::keysitemClick() { speech::SpeakOver(MainWindowVoice().keys(*this)); }

void TForm1::guideitemClick() {
  // Installed with the documentation; in the source tree, where it is written.
  const QString folder = QCoreApplication::applicationDirPath();
  const QString places[] = {folder + "/../share/doc/lunira/guide.html", folder + "/../../docs/guide.html",
                            folder + "/../docs/guide.html"};
  for (const QString& place : places) {
    if (QFileInfo::exists(place) && QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(place).canonicalFilePath()))) return;
  }
  platform::TheAlerts().showError(resources::HostText(resources::HostTextId::NoGuide, platform::FromQString(places[0])));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched == static_cast<QObject*>(windowHandle())) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const int virtual_key = platform::VirtualKeyOf(key);
    if (type == QEvent::KeyPress) {
      // What the window says of itself (its title, its keys, a menu's item) is cut by any key too, not
      // only the program's own texts, before the key's shortcut (Ctrl+S starting a game) runs.
      speech::StopEverySpeech();
      m_pressesSeen.insert(platform::KeyIdentityOf(key));
      keyboard::FormKeyDown(virtual_key, platform::ModifiersOf(key), m_held);
      const std::string text = platform::TextOf(key);
      if (!text.empty()) keyboard::FormKeyPress(text[0], m_held);
    } else if (!key.isAutoRepeat() && m_pressesSeen.erase(platform::KeyIdentityOf(key)) > 0) {
      keyboard::FormKeyUp(virtual_key, m_held);
    }
  } else if (platform::KeysMayBeLost(*watched, *event)) {
    m_pressesSeen.clear();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace shell
