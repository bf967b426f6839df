#pragma once
// A sound output that records its commands, with times in milliseconds from a base the test gives,
// and a tone timer the test fires itself.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/sound_output.h"
#include "platform/services.h"
#include "platform/ui_timer.h"

namespace fakes {

class RecordingSoundOutput final : public platform::SoundOutput {
 public:
  explicit RecordingSoundOutput(platform::TimePoint base, bool plays = true) : m_base(base), m_plays(plays) {}

  bool plays() const override { return m_plays; }
  std::chrono::steady_clock::duration timelineDelay() override { return delay; }
  platform::VoiceId start(const platform::WaveItem& item, double rate, bool loop, int gain_cdb,
                          platform::TimePoint stamp) override {
    calls.push_back("start " + item.name + " " + Number(rate) + (loop ? " loop" : " once") + " " +
                    std::to_string(gain_cdb) + "cdB @" + Ms(stamp));
    return ++m_lastVoice;
  }
  void stopVoice(platform::VoiceId voice, platform::TimePoint stamp) override {
    calls.push_back("stop voice " + std::to_string(voice) + " @" + Ms(stamp));
  }
  void stopItem(const platform::WaveItem& item, platform::TimePoint stamp) override {
    calls.push_back("stop " + item.name + " @" + Ms(stamp));
  }
  void stopItemNow(const platform::WaveItem& item) override { calls.push_back("stop " + item.name + " now"); }

  std::vector<std::string> calls;
  std::chrono::steady_clock::duration delay{};  // how far the timeline runs behind speech

 private:
  static std::string Number(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  std::string Ms(platform::TimePoint t) const {
    return Number(std::chrono::duration<double, std::milli>(t - m_base).count());
  }

  platform::TimePoint m_base;
  bool m_plays;
  platform::VoiceId m_lastVoice = 0;
};

// Writes "<item>" into a call log for every sound started, so that sounds and speech show in one order.
class LoggingSound final : public platform::SoundOutput {
 public:
  explicit LoggingSound(std::vector<std::string>& log) : m_log(log) {}
  bool plays() const override { return true; }
  platform::VoiceId start(const platform::WaveItem& item, double, bool, int, platform::TimePoint) override {
    m_log.push_back("<" + item.name + ">");
    return ++m_last;
  }
  void stopVoice(platform::VoiceId, platform::TimePoint) override {}
  void stopItem(const platform::WaveItem&, platform::TimePoint) override {}
  void stopItemNow(const platform::WaveItem&) override {}

 private:
  std::vector<std::string>& m_log;
  platform::VoiceId m_last = 0;
};

// An audio device nobody renders: its mixer takes commands and speech, and its closing is reported.
class FakeAudioDevice final : public platform::AudioDevice {
 public:
  explicit FakeAudioDevice(std::function<void()> on_close = {}) : m_onClose(std::move(on_close)) {}
  ~FakeAudioDevice() override {
    if (m_onClose) m_onClose();
  }
  platform::Mixer& mixer() override { return m_mixer; }

 private:
  std::function<void()> m_onClose;
  platform::Mixer m_mixer{48000, 512};
};

class ManualTimer final : public platform::UiTimer {
 public:
  void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
  void start(std::chrono::milliseconds interval) override {
    starts.push_back(interval);
    m_active = true;
  }
  void stop() override { m_active = false; }
  bool active() const override { return m_active; }
  // What the event loop does when the interval has elapsed.
  void fire() {
    if (m_active && m_handler) m_handler();
  }

  std::vector<std::chrono::milliseconds> starts;

 private:
  std::function<void()> m_handler;
  bool m_active = false;
};

// A tone timer whose interval passes at the next pass of events.
class ImmediateTimer final : public platform::UiTimer {
 public:
  void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
  void start(std::chrono::milliseconds) override {
    m_active = true;
    platform::ThePump().post([this] {
      if (m_active && m_handler) m_handler();
    });
  }
  void stop() override { m_active = false; }
  bool active() const override { return m_active; }

 private:
  std::function<void()> m_handler;
  bool m_active = false;
};

}  // namespace fakes
