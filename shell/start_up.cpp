#include "shell/start_up.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include <algorithm>

#include "keyboard/input_dialog.h"
#include "keyboard/key_actions.h"
#include "keyboard/key_echo.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"
#include "platform/braille/brlapi_display.h"
#include "platform/cp1250.h"
#include "platform/file_places.h"
#include "platform/files.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/termination.h"
#include "platform/services.h"
#include "program/hockey_game.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "review/review_window.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "runtime/memory.h"
#include "runtime/tones.h"
#include "shell/braille_bridge.h"
#include "shell/dialogs.h"
#include "shell/lifetime.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "speech/engines/espeak_engine.h"
#include "speech/speech_layer.h"
#include "speech/voice_window.h"

namespace shell {

using resources::LocalString;
using resources::TextId;

void DeviceOpening::begin() {
  if (m_begun) return;
  m_begun = true;
  try {
    speech::EspeakEngine::BeginStarting();
  } catch (const std::exception&) {
    // The voice reports its own failure when it is first made.
  }
  m_opening = std::async(std::launch::async, m_open);
}

std::unique_ptr<platform::AudioDevice> DeviceOpening::get() {
  begin();
  return m_opening.get();
}

StartUp::StartUp(TForm1& window, Lifetime& lifetime, DeviceOpening* device, std::function<void()> voice_ready)
    : m_window(window), m_lifetime(lifetime), m_device(device), m_voiceReady(std::move(voice_ready)) {
  m_window.installEventFilter(this);
}

StartUp::~StartUp() {
  m_window.removeEventFilter(this);
  keyboard::Actions() = {};
  runtime::InstallInputDialog(nullptr);
}

void StartUp::showFirstScreen() {
  m_loading = true;
  m_firstScreenShown = platform::RunGuarded([this] { captionAndClear(); });
}

void StartUp::captionAndClear() {
  runtime::MachineState& machine = runtime::Machine();
  speech::SpeechState& speech = speech::State();
  ReadLanguage();
  m_window.captionFromLanguage();
  std::fill(machine.screenLines.begin(), machine.screenLines.end(), std::string());
  m_window.refreshScreen();

  speech.SpeechReady = false;
  speech.UseSapi5 = false;
  machine.ProgramStarted = false;
  speech.VoiceAllowed = false;
  machine.SoundsEnabled = true;
  machine.SoundVolume = 0;
  keyboard::Keys().BrailleKeyboard = false;
}

void StartUp::load() {
  if (m_device) {
    // Beside the window's first drawing: on two cores, loading before it made the window a third slower.
    m_device->begin();
    runtime::BeginLoadingSoundBank();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (m_firstScreenShown) platform::RunGuarded([this] { startEnginesAndLoad(); });
  voiceIsReady();
  m_loading = false;
  // Carried out from the event loop, so that what is saved is what was read.
  if (m_closeAskedWhileLoading) QTimer::singleShot(0, &m_window, [this] { m_window.close(); });
}

void StartUp::voiceIsReady() {
  if (!m_voiceReady) return;
  const std::function<void()> ready = std::move(m_voiceReady);
  m_voiceReady = nullptr;
  ready();
}

void StartUp::startEnginesAndLoad() {
  runtime::MachineState& machine = runtime::Machine();
  speech::SpeechState& speech = speech::State();
  // The voice-mode engine speaks into the audio device, so the device is opened before the engine
  // starts; its failure is reported where the sound output is set up.
  m_lifetime.openDevice();
  const std::string engine_failure = speech::StartSapi4();

  // Each step below runs under a guard of its own: one that fails is said and skips nothing after it.
  SettingsMenuChecks checks;
  platform::RunGuarded([&] { LoadSettings(checks); });
  m_window.usesapi5submenu->setChecked(checks.useSapi5);
  m_window.braillekeyboarditem->setChecked(checks.brailleKeyboard);

  if (!engine_failure.empty()) {
    // The voice in this process cannot start (its data missing, say): the desktop's speech service
    // speaks for this session instead; the setting in the file stays as the user left it. It is
    // connected first, so that it says this box.
    speech::ConnectSapi5();
    m_window.usesapi5submenu->setChecked(true);
  }
  speech.UseSapi5 = m_window.usesapi5submenu->isChecked();
  speech.SpeechReady = m_window.usesapi5submenu->isChecked();
  m_window.Voicesubmenu->setEnabled(speech.VoiceAllowed && !m_window.usesapi5submenu->isChecked());
  // From here a box is heard as it opens: the ones held back so far first.
  voiceIsReady();
  if (!engine_failure.empty()) {
    platform::TheAlerts().showError(engine_failure + "\n" +
                                    resources::HostText(resources::HostTextId::SpeechServiceSpeaksInstead));
  }

  // What a killed earlier run left half-written is gone before anything is read or written anew.
  platform::RemoveAbandonedTemporaries(runtime::RamFile());
  platform::RemoveAbandonedTemporaries(SettingsFile().path());
  machine.Ram.fill(0);
  platform::RunGuarded([] { runtime::LoadRam(); });

  // Without a device the program goes on silent, speech and sounds taking their time: the failure
  // is said, the remaining steps run.
  m_lifetime.openDevice();
  if (!m_lifetime.deviceFailure().empty()) platform::TheAlerts().showError(m_lifetime.deviceFailure());
  platform::RunGuarded([this] {
    const platform::WaveBank* bank = m_lifetime.keepBank(runtime::LoadSoundBank());
    runtime::InstallSound({bank, &m_lifetime.soundOutput(), &m_window.Timer});
  });

  platform::RunGuarded([] {
    keyboard::Tables().BrailleTableFile = platform::DataFile("czech.ebt").string();
    keyboard::LoadBrailleTable();
  });
  keyboard::Keys().ActivePrefix.clear();
  platform::RunGuarded([] {
    keyboard::Tables().EchoTableFile = platform::DataFile(LocalString(TextId::EchoTableName) + ".eky").string();
    keyboard::LoadEchoTable();
  });
}

void StartUp::makeOtherWindows(const OtherWindowsNeeds& needs) {
  // Each reads the language when it is created.
  m_form2 = std::make_unique<keyboard::TForm2>(needs.held, &m_window);
  runtime::InstallInputDialog(m_form2.get());
  m_form3 = std::make_unique<TForm3>(&m_window);
  m_form4 = std::make_unique<speech::TForm4>(needs.voiceStore, &m_window);
  m_form5 = std::make_unique<TForm5>(&m_window);
  m_form6 = std::make_unique<review::TForm6>(&m_window);
  m_aboutbox = std::make_unique<TAboutbox>(&m_window);

  // The braille display, when BRLTTY runs and the settings do not turn it off: connected on a thread
  // of its own.
  if (keyboard::Keys().BrailleDisplay) {
    platform::EventPump& pump = needs.pump;
    m_brailleDisplay = std::make_unique<platform::BrlapiDisplay>(
        [&pump](std::function<void()> fn) { pump.post(std::move(fn)); },
        [](const std::string& reason) {
          platform::TheAlerts().showError(
              resources::HostText(resources::HostTextId::BrailleDisplayRefused, platform::Utf8ToCp1250(reason)));
        });
    review::TForm6& review = *m_form6;
    m_brailleBridge = std::make_unique<BrailleBridge>(*m_brailleDisplay, *m_window.printmemo, *review.virtualscrmemo,
                                                      *m_form2->editLine(), [&review](int column) { review.routeTo(column); });
  }

  const std::string main_title = platform::FromQString(m_window.windowTitle());
  m_window.setProgram(&program::HockeyGame);
  m_window.setDialogs({
      [this] {
        m_form5->soundssubmenuClick(
            [this] {
              m_form4->FillVoiceList();
              speech::SelectVoiceMode();
              m_form4->SaveVoiceSettings();
            },
            [this](bool allowed) { m_window.Voicesubmenu->setEnabled(allowed); });
      },
      [this, main_title] { m_form4->VoicesubmenuClick(main_title); },
      [this] { m_form3->environmentsubmenuClick(); },
      [this] { m_aboutbox->exec(); },
      [this] { m_form4->SaveVoiceSettings(); },
      [this] { m_form4->LoadVoiceSettings(); },
  });
  keyboard::WireKeyEcho();
  keyboard::Actions().endProgram = [this] { m_window.endProgramNow(); };
  keyboard::Actions().showScreenReview = [this] {
    review::ShowScreenReview(*m_form6);
    m_window.activateWindow();
  };
  // A desktop's logout (SIGTERM) ends the program as its close box does.
  platform::OnTerminationRequest(&m_window, [this] { m_window.close(); });
}

bool StartUp::eventFilter(QObject* watched, QEvent* event) {
  if (m_loading && watched == &m_window && event->type() == QEvent::Close) {
    m_closeAskedWhileLoading = true;
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace shell
