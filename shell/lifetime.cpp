#include "shell/lifetime.h"

#include <exception>

#include "platform/services.h"
#include "resources/host_texts.h"
#include "runtime/memory.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"

namespace shell {

Lifetime::Lifetime(DeviceOpener open_device, DeviceOpener open_silent, std::function<void()> quit)
    : m_openDevice(std::move(open_device)), m_openSilent(std::move(open_silent)), m_quit(std::move(quit)) {}

Lifetime::~Lifetime() {
  release();
  // Nothing may play through what goes with this object.
  const runtime::SoundSeams sound = runtime::Sound();
  if (sound.bank == m_bank.get() || sound.output == &m_silence) runtime::InstallSound({nullptr, nullptr, sound.timer});
}

platform::AudioDevice* Lifetime::openDevice() {
  if (m_deviceTried || m_ending) return m_device.get();
  m_deviceTried = true;
  try {
    m_device = m_openDevice();
  } catch (const platform::NoSoundOutput& failure) {
    m_deviceFailure = resources::HostText(resources::HostTextId::NoSoundOutput, failure.what());
  } catch (const std::exception& failure) {
    m_deviceFailure = failure.what();
  }
  if (!m_device && m_openSilent) m_device = m_openSilent();
  return m_device.get();
}

platform::SoundOutput& Lifetime::soundOutput() {
  if (m_device) return *m_device;
  return m_silence;
}

const platform::WaveBank* Lifetime::keepBank(std::unique_ptr<platform::WaveBank> bank) {
  m_bank = std::move(bank);
  return m_bank.get();
}

void Lifetime::shutDown(Ending ending, std::string_view cause) {
  if (m_ending) return;
  m_ending = true;
  if (m_endingReport) m_endingReport(cause);
  try {
    runtime::SaveRamIfTaken();
  } catch (const std::exception& failure) {
    platform::TheAlerts().showError(failure.what());
  }
  release();
  if (ending == Ending::ExitAtOnce) platform::TheExit().exitNow(0);
  if (m_quit) m_quit();
}

void Lifetime::release() {
  // Sounds still asked for (by code that unwinds after the close box) go to silence, and keep the
  // bank so that they still find their items.
  const runtime::SoundSeams sound = runtime::Sound();
  if (sound.output == m_device.get() && m_device) runtime::InstallSound({sound.bank, &m_silence, sound.timer});
  // The engines before the device: the voice-mode engine's worker writes into its speech channel.
  speech::ReleaseEngines();
  m_device.reset();
  m_ending = true;
}

}  // namespace shell
