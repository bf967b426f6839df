// The program's entry: the application, its platform seams, the language, the main window and the
// event loop.
#include <QFileInfo>
#include <QLocale>

#include "platform/cp1250.h"
#include "platform/audio/sdl_audio_device.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/settings.h"

namespace {

// The user's decimal separator when it is one Windows-1250 byte; "." otherwise.
char UserDecimalSeparator() {
  const std::string utf8 = QLocale::system().decimalPoint().toStdString();
  const std::string separator = platform::Utf8ToCp1250(utf8);
  return separator.size() == 1 && separator[0] != '?' ? separator[0] : '.';
}

}  // namespace

int main(int argc, char** argv) {
  shell::Application app(argc, argv);
  platform::QtEventPump pump;
  platform::QtAlerts alerts;
  platform::QtProcessExit exit;
  platform::InstallServices({&pump, nullptr, &alerts, &exit});

  const QString executable = QCoreApplication::applicationFilePath();
  shell::SetSettingsPath(shell::SettingsPathFor(executable.toStdString()));
  runtime::Machine().DecimalSeparator = UserDecimalSeparator();

  try {
    shell::ReadLanguage();
  } catch (const std::exception& failure) {
    alerts.showError(failure.what());
  }
  shell::TForm1 window(QFileInfo(executable).fileName());
  alerts.setParent(&window);

  // The sound output lives as long as the main window; without a device the program runs silent.
  platform::QtUiTimer tone_timer;
  platform::NullSoundOutput no_sound;
  std::unique_ptr<platform::SdlAudioDevice> audio;
  std::unique_ptr<platform::WaveBank> bank;
  try {
    audio = platform::SdlAudioDevice::Open();
  } catch (const std::exception& failure) {
    alerts.showError(failure.what());
  }
  try {
    bank = runtime::LoadSoundBank();
  } catch (const std::exception& failure) {
    alerts.showError(failure.what());
  }
  runtime::InstallSound({bank.get(), audio ? static_cast<platform::SoundOutput*>(audio.get()) : &no_sound, &tone_timer});

  window.show();
  const int result = app.exec();
  runtime::ResetSound();
  return result;
}
