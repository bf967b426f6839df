#pragma once
// Recording speech engines. Every call is written to a shared log ("TextData(abc)", "AudioReset",
// "Inject(\Pit=55\)", "Select(Jakub)", "Speak(abc,1)"...). The test decides when speech starts and
// ends: it delivers the reports itself, usually from a step of the scripted pump.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine.h"
#include "speech/speech_layer.h"

namespace fakes {

using CallLog = std::vector<std::string>;

struct FakeAttribute {
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;
  bool implemented = true;
};

class FakeVoiceCentral final : public speech::VoiceCentral {
 public:
  FakeVoiceCentral(std::string name, CallLog& log, std::map<speech::VoiceAttribute, FakeAttribute> attributes)
      : m_name(std::move(name)), m_log(log), m_attributes(std::move(attributes)) {}

  void TextData(std::string_view text) override {
    failIf("TextData");
    m_log.push_back("TextData(" + std::string(text) + ")");
  }
  void AudioReset() override {
    failIf("AudioReset");
    m_log.push_back("AudioReset");
  }
  void Inject(std::string_view tag) override {
    failIf("Inject");
    m_log.push_back("Inject(" + std::string(tag) + ")");
  }
  std::uint64_t AudioProgress() override { return progress; }
  // What AudioProgress reports; a test raises it while "speech is sounding".
  std::uint64_t progress = 0;
  std::uint32_t Register(speech::NotifySink& sink) override {
    failIf("Register");
    m_sink = &sink;
    m_log.push_back("Register(" + m_name + ")");
    return ++m_keys;
  }
  void UnRegister(std::uint32_t key) override {
    failIf("UnRegister");
    m_sink = nullptr;
    m_log.push_back("UnRegister(" + m_name + "," + std::to_string(key) + ")");
  }
  speech::AttributeResult GetAttribute(speech::VoiceAttribute attribute, std::uint32_t& value) override {
    m_log.push_back("Get(" + Name(attribute) + ")");
    FakeAttribute& a = m_attributes[attribute];
    if (!a.implemented) return speech::AttributeResult::NotImplemented;
    value = a.value;
    return speech::AttributeResult::Ok;
  }
  speech::AttributeResult SetAttribute(speech::VoiceAttribute attribute, std::uint32_t value) override {
    m_log.push_back("Set(" + Name(attribute) + "," + std::to_string(value) + ")");
    FakeAttribute& a = m_attributes[attribute];
    if (!a.implemented) return speech::AttributeResult::NotImplemented;
    a.value = std::min(std::max(value, a.minimum), a.maximum);
    return speech::AttributeResult::Ok;
  }

  speech::NotifySink* sink() const { return m_sink; }
  const std::string& name() const { return m_name; }
  // The next call of this name throws EngineError with `message`.
  void failNext(std::string call, std::string message) {
    m_failCall = std::move(call);
    m_failMessage = std::move(message);
  }

  static std::string Name(speech::VoiceAttribute attribute) {
    switch (attribute) {
      case speech::VoiceAttribute::Speed: return "Speed";
      case speech::VoiceAttribute::Pitch: return "Pitch";
      case speech::VoiceAttribute::Volume: return "Volume";
    }
    return "?";
  }

 private:
  void failIf(const std::string& call) {
    if (call != m_failCall) return;
    m_failCall.clear();
    throw speech::EngineError(m_failMessage);
  }

  std::string m_name;
  CallLog& m_log;
  std::map<speech::VoiceAttribute, FakeAttribute> m_attributes;
  speech::NotifySink* m_sink = nullptr;
  std::uint32_t m_keys = 0;
  std::string m_failCall;
  std::string m_failMessage;
};

class FakeModeEngine final : public speech::ModeEngine {
 public:
  FakeModeEngine(std::vector<speech::VoiceMode> modes, CallLog& log) : m_modes(std::move(modes)), m_log(log) {}

  std::vector<speech::VoiceMode> EnumerateModes() override {
    m_log.push_back("Enumerate");
    return m_modes;
  }
  std::unique_ptr<speech::VoiceCentral> Select(const speech::VoiceMode& mode) override {
    m_log.push_back("Select(" + mode.name + ")");
    auto central = std::make_unique<FakeVoiceCentral>(mode.name, m_log, attributes);
    if (!failInNewCentral.first.empty()) central->failNext(failInNewCentral.first, failInNewCentral.second);
    lastCentral = central.get();
    return central;
  }

  // Attributes every newly selected central starts with.
  std::map<speech::VoiceAttribute, FakeAttribute> attributes{
      {speech::VoiceAttribute::Speed, {150, 80, 450, true}},
      {speech::VoiceAttribute::Pitch, {50, 0, 100, true}},
      {speech::VoiceAttribute::Volume, {65535, 0, 65535, true}},
  };
  // A call that fails in the next centrals made: (call, message).
  std::pair<std::string, std::string> failInNewCentral;
  FakeVoiceCentral* lastCentral = nullptr;  // owned by the speech layer

 private:
  std::vector<speech::VoiceMode> m_modes;
  CallLog& m_log;
};

class FakeSystemVoice final : public speech::SystemVoice {
 public:
  explicit FakeSystemVoice(CallLog& log) : m_log(log) {}

  void SetEventInterests(speech::SystemVoiceEvents& events) override {
    m_log.push_back("SetEventInterests");
    m_events = &events;
  }
  void Speak(std::string_view text, unsigned flags) override {
    if (!failure.empty()) throw speech::EngineError(failure);
    m_log.push_back("Speak(" + std::string(text) + "," + std::to_string(flags) + ")");
  }
  void startStream() { m_events->StartStream(); }
  void endStream() { m_events->EndStream(); }
  // When set, every Speak fails with these words (the speech service cannot be reached).
  std::string failure;

 private:
  CallLog& m_log;
  speech::SystemVoiceEvents* m_events = nullptr;
};

// Opens a recording voice-mode engine with the one voice "Jakub", as start-up and the Start command
// leave it: speech allowed and ready; what is spoken lands in `log` as "TextData(...)".
inline void OpenRecordingVoice(CallLog& log) {
  speech::InstallEngineFactories(
      {[&log] { return std::make_unique<FakeModeEngine>(std::vector<speech::VoiceMode>{{"1", "Jakub"}}, log); },
       nullptr});
  speech::StartSapi4();
  speech::State().ChosenMode = speech::VoiceMode{"1", "Jakub"};
  speech::SelectVoiceMode();
  speech::State().VoiceAllowed = true;
}

}  // namespace fakes
