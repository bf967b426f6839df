// The composition root: the command line, the application and its platform seams, the files of this
// start, the one copy, the audio device and the engines, the main window; shell::StartUp then runs
// the start-up in its order; then the event loop until the main window closes. Everything is torn
// down in reverse through the one shutdown routine of shell::Lifetime.
#include <QDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/main_keys.h"
#include "platform/audio/pulse_audio_device.h"
#include "platform/audio/sdl_audio_device.h"
#include "platform/audio/silent_device.h"
#include "platform/cp1250.h"
#include "platform/errors.h"
#include "platform/file_places.h"
#include "platform/qt/hidden_windows.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "resources/host_texts.h"
#include "runtime/machine.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/file_layout.h"
#include "shell/lifetime.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/start_up.h"
#include "speech/engine.h"
#include "speech/engines/espeak_engine.h"
#include "speech/engines/speech_dispatcher_voice.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"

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

// The arguments before the application exists, so that --help and --version answer without a display.
QStringList RawArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// Where this start keeps its files: beside the executable when its folder can be written, else in the
// user's folders with the data from the installation.
platform::FilePlaces FilePlacesOfThisStart(const QString& executable) {
  const std::filesystem::path path = executable.toStdString();
  std::error_code ec;
  return shell::ChooseFilePlaces(
      path, shell::FolderIsWritable(path.parent_path()), std::filesystem::is_directory(shell::InstalledDataFolder(path), ec),
      {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()});
}

}  // namespace

int main(int argc, char** argv) {
  // Answered, or refused, before anything needs a display.
  if (const shell::CommandLine line = shell::ReadCommandLine(shell::WithoutToolkitOptions(RawArguments(argc, argv)));
      line.action != shell::CommandLine::Action::Run) {
    std::fputs(line.text.c_str(), line.action == shell::CommandLine::Action::Answer ? stdout : stderr);
    return line.action == shell::CommandLine::Action::Answer ? 0 : 2;
  }
  // LUNIRA_SOUND_OUTPUT=sdl plays through SDL even where a sound server answers. Asked for before
  // any thread starts: it sets the environment, which PulseAudio's client library would also take for
  // the stream of the device on its API, which asks for its own queue.
  const bool sdl_output = qEnvironmentVariable("LUNIRA_SOUND_OUTPUT") == QStringLiteral("sdl");
  if (sdl_output) platform::SdlAudioDevice::AskServerForLatency();
  platform::QtEventPump pump;
  QPointer<QWindow> keys_window;  // the window of ours that had the keys last
  shell::Application app(argc, argv, pump);
  // Qt's own options (-platform and the like) are taken by the application; what it leaves must be ours.
  if (const shell::CommandLine line = shell::ReadCommandLine(QCoreApplication::arguments());
      line.action != shell::CommandLine::Action::Run) {
    std::fputs(line.text.c_str(), line.action == shell::CommandLine::Action::Answer ? stdout : stderr);
    return line.action == shell::CommandLine::Action::Answer ? 0 : 2;
  }
  app.setStyle(new KeepAltForTheHandlers(QStyleFactory::create("Fusion")));
  // A hidden window (the voice window, filled at start-up) sends a screen reader no focus.
  platform::QuietHiddenWindows();
  // The window's application id is its desktop entry's (and the metainfo's): a launcher, a dock or
  // a software centre matches the running window to it (X11 WM_CLASS "lunira", as StartupWMClass says).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.lunirahost.Lunira"));
  // The window of ours that gets the keys back from another application says where the user is. The
  // keys went to another application when the window that had them is still shown: a window of ours
  // that closes hands them on to the next of ours, though the window manager may leave a moment
  // without any between.
  QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&keys_window](QWindow* now) {
    if (now) keys_window = now;
  });
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&keys_window](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && keys_window && keys_window->isVisible()) speech::NoteKeysLeftTheApplication();
  });
  // A key held back while a key's answer is waited for cuts that answer at once, as the key would.
  pump.onKeyHeldBack([] { speech::StopEverySpeech(); });
  // A key press a screen reader's bridge handed on after a shortcut had answered cuts nothing.
  speech::InstallCutRule([&pump] { return !pump.deliveringLateKey(); });
  const struct CutRuleInstalled {
    ~CutRuleInstalled() { speech::InstallCutRule(nullptr); }
  } cut_rule_installed;
  // For tests that drive the program hard: how deep its event loops go, noted at every event.
  const bool report_nesting = qEnvironmentVariableIsSet("LUNIRA_REPORT_NESTING");
  if (report_nesting) app.observeEvents([&pump] { pump.noteNesting(); });
  // For tests that check what the program says, on standard error: each text an engine has taken
  // ("speech: "), each end of its sound ("speech ended") and each stop that cut it ("speech cut").
  if (qEnvironmentVariableIsSet("LUNIRA_REPORT_SPEECH")) {
    speech::ObserveSpeech([](speech::SpeechNews news, std::string_view text) {
      switch (news) {
        case speech::SpeechNews::Taken: std::fprintf(stderr, "speech: %s\n", platform::Cp1250ToUtf8(text).c_str()); break;
        case speech::SpeechNews::Ended: std::fputs("speech ended\n", stderr); break;
        case speech::SpeechNews::Cut: std::fputs("speech cut\n", stderr); break;
      }
      std::fflush(stderr);
    });
  }
  platform::QtAlerts alerts;
  // A box of the start-up waits until a voice can say it (see shell::StartUp).
  alerts.holdUntilVoiceIsReady();
  // Sleeps of a run (a beep's length, a pause mark) let a close through, never a key.
  platform::QtClock clock(platform::TheClock(), pump);
  platform::InstallServices({&pump, &clock, &alerts, nullptr});
  // The seams go before what they point at: whatever runs after main (a thread's last post, a static's
  // destructor) finds the defaults, never a dead object.
  const struct ServicesInstalled {
    ~ServicesInstalled() { platform::InstallServices({}); }
  } services_installed;
  platform::UseDetectableAutoRepeat();
  platform::HeldKeys held;
  // A chord whose keys are let go while another window or application has the keys is forgotten.
  held.setOnKeysLost(keyboard::ForgetChordInProgress);
  ActivateDialogsWhenShown activate_dialogs;
  app.installEventFilter(&activate_dialogs);

  const QString executable = QCoreApplication::applicationFilePath();
  platform::SetFilePlaces(FilePlacesOfThisStart(executable));
  shell::SetSettingsPath(platform::Places().settingsFile);
  // Before the lock: on an installed copy's first start the folder it lies in is made here.
  const std::string folders_failure = shell::PrepareUserFolders(platform::Places());
  // One copy on one settings file: a second start brings the running one to the front and ends.
  shell::SingleInstance single_instance(platform::Places().settingsFile);
  if (single_instance.anotherCopyRuns()) {
    const std::string note = resources::HostText(resources::HostTextId::AlreadyRunning);
    std::fprintf(stderr, "lunira: %s\n", platform::Cp1250ToUtf8(note).c_str());
    return single_instance.knock() ? 0 : 1;
  }
  runtime::Machine().DecimalSeparator = UserDecimalSeparator();

  platform::QtUiTimer speech_watchdog;
  speech::InstallWatchdog(&speech_watchdog);
  // The voice the user saved, which windows and boxes speak in from the first moment.
  shell::VoiceSettingsFile voice_store;
  speech::InstallVoiceStore(&voice_store);

  // The sound device opens on a thread of its own, and espeak-ng starts loading its voices, once
  // the main window shows (see StartUp::load).
  // The desktop's sound server (PulseAudio, or PipeWire's PulseAudio server) through PulseAudio's
  // API; SDL where none answers or where chosen above.
  const int ahead_ms = shell::ReadSoundAheadMs(platform::PulseAudioDevice::kDefaultAheadMs);
  shell::DeviceOpening device_opening([sdl_output, ahead_ms, &pump]() -> std::unique_ptr<platform::AudioDevice> {
    // Sound that comes back after the server went away says so, once, through either output.
    const auto say_when_back = [&pump](bool back) {
      if (back) pump.post([] { speech::Announce(resources::HostText(resources::HostTextId::SoundIsBack)); });
    };
    if (!sdl_output) {
      try {
        return platform::PulseAudioDevice::Open(ahead_ms, say_when_back);
      } catch (const platform::NoSoundOutput&) {
        // No server answers (a desktop without one, a console): SDL finds the sound card, or says why not.
      }
    }
    return platform::SdlAudioDevice::Open(512, say_when_back);
  });

  // Owns the audio device and the sound bank; every way out goes through its shutDown, which stops
  // the engines before it closes the device they speak into.
  shell::Lifetime lifetime([&device_opening] { return device_opening.get(); },
                           [] { return std::make_unique<platform::SilentDevice>(); },
                           [] { QCoreApplication::quit(); });

  // For tests that end the program or see it end: which way out it took.
  if (qEnvironmentVariableIsSet("LUNIRA_REPORT_ENDING")) {
    lifetime.reportEndingTo([](std::string_view cause) {
      std::fprintf(stderr, "lunira: ending: %.*s\n", static_cast<int>(cause.size()), cause.data());
      std::fflush(stderr);
    });
  }

  shell::TForm1 form1(QFileInfo(executable).fileName(), held, lifetime);
  // Installed after the main window's key filter, so it runs first: the handlers see the held keys
  // as of their own event.
  app.installEventFilter(&held);
  alerts.setParent(&form1);
  // A box is heard as it opens, through whichever engine is ready; closing it silences it.
  alerts.setVoice(&speech::Announce, &speech::StopEverySpeech);
  speech::InstallEngineFactories({
      [&]() -> std::unique_ptr<speech::ModeEngine> {
        platform::AudioDevice* device = lifetime.openDevice();  // the silent device when there is none
        if (!device) return nullptr;
        return std::make_unique<speech::EspeakEngine>(device->mixer().speech(), pump);
      },
      [&]() -> std::unique_ptr<speech::SystemVoice> { return speech::SpeechDispatcherVoice::Connect(pump); },
  });
  single_instance.onKnock([&form1] {
    // The window in front of the program (a dialog open over the main window) is the one brought up.
    QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &form1;
    front->showNormal();
    front->raise();
    front->activateWindow();
    speech::SpeakOver(resources::HostText(resources::HostTextId::AlreadyRunning));
  });
  if (!folders_failure.empty()) alerts.showError(folders_failure);
  // The window shows with its first screen, as a splash screen would, the keys held back; the rest of
  // the start-up follows.
  shell::StartUp start_up(form1, lifetime, &device_opening, [&alerts] { alerts.showHeld(); });
  start_up.showFirstScreen();
  form1.show();
  start_up.load();
  start_up.makeOtherWindows({held, voice_store, pump});

  // For tests that must know when the start-up, its boxes included, is over.
  if (qEnvironmentVariableIsSet("LUNIRA_REPORT_READY")) {
    std::fputs("ready: the start-up is over\n", stderr);
    std::fflush(stderr);
  }
  const int result = app.exec();
  if (report_nesting) {
    std::fprintf(stderr, "lunira: deepest nesting of event loops: %d\n", pump.deepestNesting());
  }
  // The loop may also end without the close box (the session ending); the memory image is saved then
  // too, once.
  lifetime.shutDown(shell::Ending::LeaveEventLoop, "the event loop ended");
  // The engines are gone with the device: their worker ends here, not with the process.
  speech::EspeakEngine::EndService();
  speech::InstallVoiceStore(nullptr);
  return result;
}
