#pragma once
// What lives as long as the program — the audio device with its mixer, and the sound bank — and the
// one way the program ends, which every exit path takes: the memory image saved, the engines stopped
// (their threads done with the speech channel), then the device closed. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_device.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/wave_bank.h"

namespace shell {

enum class Ending {
  LeaveEventLoop,  // the close box: the event loop returns and main() tidies up
  ExitAtOnce,      // Alt+F4, the input dialog's exit button, Exit or close during a run
};

class Lifetime {
 public:
  // Opens the audio device; throws platform::SystemError when there is none.
  using DeviceOpener = std::function<std::unique_ptr<platform::AudioDevice>()>;

  // `open_silent` gives the device that stands in when `open_device` fails (sounds and speech then take
  // their time into nothing); `quit` makes the event loop return once control is back in it.
  Lifetime(DeviceOpener open_device, DeviceOpener open_silent, std::function<void()> quit);
  // Releases what is left in the same order as shutDown, without saving.
  ~Lifetime();
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // Opens the device at the first call, or the silent one in its place; later calls give the same
  // device. Null only when neither opens, or once the program is ending.
  platform::AudioDevice* openDevice();
  // Why the real device did not open; empty when it opened or was not tried.
  const std::string& deviceFailure() const { return m_deviceFailure; }
  // The device, or silence when there is none (or the program is ending).
  platform::SoundOutput& soundOutput();
  // Keeps the sound bank for the program's life and returns it.
  const platform::WaveBank* keepBank(std::unique_ptr<platform::WaveBank> bank);

  // Saves the memory image (a failure is shown), stops speech and sound for good, closes the device,
  // then leaves the event loop or ends the process. Only the first call acts, so the memory image is
  // written once whichever paths meet. `cause` names the way out for the ending report.
  void shutDown(Ending ending, std::string_view cause);
  // Tests that drive the real program learn which way out it took: told once, as the ending begins.
  void reportEndingTo(std::function<void(std::string_view)> report) { m_endingReport = std::move(report); }
  bool ending() const { return m_ending; }

 private:
  void release();

  DeviceOpener m_openDevice;
  DeviceOpener m_openSilent;
  std::function<void()> m_quit;
  std::unique_ptr<platform::AudioDevice> m_device;
  std::string m_deviceFailure;
  bool m_deviceTried = false;
  std::unique_ptr<platform::WaveBank> m_bank;
  platform::NullSoundOutput m_silence;
  bool m_ending = false;
  std::function<void(std::string_view)> m_endingReport;
};

}  // namespace shell
