// The program's entry: the application and its platform seams, the windows in their order, then the
// event loop until the main window closes.
#include <QDialog>
#include <QFileInfo>
#include <QTimer>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>

#include "keyboard/input_dialog.h"
#include "keyboard/key_actions.h"
#include "platform/cp1250.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "program/hockey_game.h"
#include "review/review_window.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "speech/engines/espeak_engine.h"
#include "speech/engines/speech_dispatcher_voice.h"
#include "speech/speech_layer.h"
#include "speech/voice_window.h"

namespace {

// The user's decimal separator when it is one Windows-1250 byte; "." otherwise.
char UserDecimalSeparator() {
  const std::string separator = platform::Utf8ToCp1250(QLocale::system().decimalPoint().toStdString());
  return separator.size() == 1 && separator[0] != '?' ? separator[0] : '.';
}

// Alt alone must not take the keys to the menu bar: Alt+Up and Alt+F4 belong to the key handlers,
// while Alt+letter still opens a menu.
class KeepAltForTheHandlers final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// Without a window manager nothing activates a window that is shown: every dialog takes the keys
// itself once it is up (with a window manager this changes nothing).
class ActivateDialogsWhenShown final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog) {
        QTimer::singleShot(0, dialog, [dialog] {
          dialog->raise();
          dialog->activateWindow();
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  shell::Application app(argc, argv);
  app.setStyle(new KeepAltForTheHandlers(QStyleFactory::create("Fusion")));
  platform::QtEventPump pump;
  platform::QtAlerts alerts;
  platform::QtProcessExit exit;
  platform::InstallServices({&pump, nullptr, &alerts, &exit});
  platform::UseDetectableAutoRepeat();
  platform::HeldKeys held;
  ActivateDialogsWhenShown activate_dialogs;
  app.installEventFilter(&activate_dialogs);

  const QString executable = QCoreApplication::applicationFilePath();
  shell::SetSettingsPath(shell::SettingsPathFor(executable.toStdString()));
  runtime::Machine().DecimalSeparator = UserDecimalSeparator();

  platform::QtUiTimer speech_watchdog;
  speech::InstallWatchdog(&speech_watchdog);

  shell::TForm1 form1(QFileInfo(executable).fileName(), held);
  // Installed after the main window's key filter, so it runs first: the handlers see the held keys
  // as of their own event.
  app.installEventFilter(&held);
  alerts.setParent(&form1);
  speech::InstallEngineFactories({
      [&form1, &pump]() -> std::unique_ptr<speech::ModeEngine> {
        form1.openSoundDevice();
        if (!form1.soundDevice()) return nullptr;  // no audio device: no voice-mode engine
        return std::make_unique<speech::EspeakEngine>(form1.soundDevice()->mixer().speech(), pump);
      },
      [&pump] { return speech::SpeechDispatcherVoice::Connect(pump); },
  });
  form1.FormCreate();

  // The other windows, in their order; each reads the language when it is created.
  keyboard::TForm2 form2(held, &form1);
  runtime::InstallInputDialog(&form2);
  shell::TForm3 form3(&form1);
  speech::TForm4 form4(&form1);
  shell::TForm5 form5(&form1);
  review::TForm6 form6(&form1);
  shell::TAboutbox aboutbox(&form1);

  const std::string main_title = platform::FromQString(form1.windowTitle());
  form1.setProgram(&program::HockeyGame);
  form1.setDialogs({
      [&] {
        form5.soundssubmenuClick(
            [&] {
              form4.FillVoiceList();
              speech::SelectVoiceMode();
              form4.SaveVoiceSettings();
            },
            [&](bool allowed) { form1.Voicesubmenu->setEnabled(allowed); });
      },
      [&, main_title] { form4.VoicesubmenuClick(main_title); },
      [&] { form3.environmentsubmenuClick(); },
      [&] { aboutbox.exec(); },
      [&] { form4.SaveVoiceSettings(); },
      [&] { form4.LoadVoiceSettings(); },
  });
  keyboard::Actions().endProgram = [&form1] { form1.endProgramNow(); };
  keyboard::Actions().showScreenReview = [&form6, &form1] {
    review::ShowScreenReview(form6);
    form1.activateWindow();
  };

  form1.show();
  const int result = app.exec();
  runtime::InstallInputDialog(nullptr);
  speech::ResetSpeechState();
  return result;
}
