#pragma once
// The program's start-up, in its order. First the main window's first screen (the language, the
// captions, 24 empty lines, the flags' start values), so that the window can show at once; then the
// sound device, the engines, the settings, the memory image, the sound bank and the tables, each
// under a guard of its own, so that a step that fails is said and skips nothing unrelated; then the
// other windows, in their order, and the seams between them. A close asked for before the memory
// image is read waits for it. UI thread only.
#include <QObject>

#include <functional>
#include <future>
#include <memory>

#include "platform/audio/audio_device.h"

namespace keyboard {
class TForm2;
}
namespace platform {
class BrailleDisplay;
class EventPump;
class HeldKeys;
}  // namespace platform
namespace review {
class TForm6;
}
namespace speech {
class TForm4;
class VoiceStore;
}  // namespace speech

namespace shell {

class BrailleBridge;
class Lifetime;
class TAboutbox;
class TForm1;
class TForm3;
class TForm5;

// The sound device opens on a thread of its own while the window shows; espeak-ng's start is begun
// at the same moment, on this thread first (it sets the locale espeak-ng wants before any of their
// threads runs).
class DeviceOpening {
 public:
  using Opener = std::function<std::unique_ptr<platform::AudioDevice>()>;
  explicit DeviceOpening(Opener open) : m_open(std::move(open)) {}
  // Starts both; later calls do nothing.
  void begin();
  // The device (begun here if it was not); throws what the opening threw.
  std::unique_ptr<platform::AudioDevice> get();

 private:
  Opener m_open;
  std::future<std::unique_ptr<platform::AudioDevice>> m_opening;
  bool m_begun = false;
};

// What the other windows are made with.
struct OtherWindowsNeeds {
  platform::HeldKeys& held;
  speech::VoiceStore& voiceStore;
  platform::EventPump& pump;
};

class StartUp final : public QObject {
 public:
  // `device` is begun with the loading once the first screen is up (null in tests that open their
  // own); `voice_ready` is called once, as soon as the settings say who speaks (or when the start-up
  // ends without getting there): boxes held back until then can be heard.
  StartUp(TForm1& window, Lifetime& lifetime, DeviceOpening* device, std::function<void()> voice_ready);
  ~StartUp() override;

  // The first screen. A failure is said; the loading steps are then skipped.
  void showFirstScreen();
  // The device, the engines, the settings, the memory image, the sound bank and the tables. A close
  // asked for meanwhile is carried out afterwards, from the event loop.
  void load();
  // The other windows in their order, and what connects them to the main window.
  void makeOtherWindows(const OtherWindowsNeeds& needs);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void captionAndClear();
  void startEnginesAndLoad();
  void voiceIsReady();

  TForm1& m_window;
  Lifetime& m_lifetime;
  DeviceOpening* m_device;
  std::function<void()> m_voiceReady;
  bool m_firstScreenShown = false;
  bool m_loading = false;
  bool m_closeAskedWhileLoading = false;

  // The other windows; gone before the main window, their parent.
  std::unique_ptr<keyboard::TForm2> m_form2;
  std::unique_ptr<TForm3> m_form3;
  std::unique_ptr<speech::TForm4> m_form4;
  std::unique_ptr<TForm5> m_form5;
  std::unique_ptr<review::TForm6> m_form6;
  std::unique_ptr<TAboutbox> m_aboutbox;
  std::unique_ptr<platform::BrailleDisplay> m_brailleDisplay;
  std::unique_ptr<BrailleBridge> m_brailleBridge;
};

}  // namespace shell
