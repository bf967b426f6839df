#pragma once
// The two speech engine roles the speech layer drives. Real engines live in engines/; tests use the
// recording fakes. Engines report back only on the UI thread (they post through the event pump).
// Operation names follow the engine calls they stand for.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace speech {

// A failure reported by an engine, with the engine's own message (Windows-1250).
class EngineError : public platform::SystemError {
 public:
  using platform::SystemError::SystemError;
};

// ---- The voice-mode engine (queued speech with start and end reports) ----

struct VoiceMode {
  std::string id;    // the engine's identifier of the mode
  std::string name;  // shown in the voice list; Windows-1250
};

enum class VoiceAttribute { Speed, Pitch, Volume };
enum class AttributeResult { Ok, NotImplemented, Failure };

// Receives the engine's reports, on the UI thread.
class NotifySink {
 public:
  virtual ~NotifySink() = default;
  virtual void AudioStart(std::uint64_t timestamp) = 0;
  virtual void AudioStop(std::uint64_t timestamp) = 0;
};

// One opened voice mode. Every call throws EngineError on failure, except the attribute calls, which
// return their result.
class VoiceCentral {
 public:
  virtual ~VoiceCentral() = default;
  // Queues the text and returns at once. The text is spoken as it stands: never scanned for tags.
  virtual void TextData(std::string_view cp1250_text) = 0;
  // Silences output and discards queued text; the engine then reports AudioStop.
  virtual void AudioReset() = 0;
  // Applies a control tag ("\Pit=55\", "\Spd=200\", "\Vol=65280\") to the text that follows.
  virtual void Inject(std::string_view tag) = 0;
  virtual std::uint32_t Register(NotifySink& sink) = 0;
  virtual void UnRegister(std::uint32_t key) = 0;
  // Grows while the engine makes or plays sound, whatever the rate: the watchdog's sign of life.
  virtual std::uint64_t AudioProgress() = 0;
  // A set outside the engine's range stores the nearest limit.
  virtual AttributeResult GetAttribute(VoiceAttribute attribute, std::uint32_t& value) = 0;
  virtual AttributeResult SetAttribute(VoiceAttribute attribute, std::uint32_t value) = 0;
};

// The enumerator of voice modes.
class ModeEngine {
 public:
  virtual ~ModeEngine() = default;
  virtual std::vector<VoiceMode> EnumerateModes() = 0;
  // Opens the mode on the engine's audio output.
  virtual std::unique_ptr<VoiceCentral> Select(const VoiceMode& mode) = 0;
};

// ---- The system voice (the desktop's speech service) ----

enum SpeakFlags : unsigned {
  kSpeakAsync = 1,
  kSpeakPurgeBeforeSpeak = 2,
  kSpeakIsXml = 8,
};

// Stream reports of the system voice, on the UI thread.
class SystemVoiceEvents {
 public:
  virtual ~SystemVoiceEvents() = default;
  virtual void StartStream() = 0;
  virtual void EndStream() = 0;
};

class SystemVoice {
 public:
  virtual ~SystemVoice() = default;
  // Connects the voice and its stream events. Throws EngineError on failure.
  virtual void SetEventInterests(SystemVoiceEvents& events) = 0;
  // Throws EngineError on failure. An empty text with kSpeakPurgeBeforeSpeak discards all speech.
  virtual void Speak(std::string_view cp1250_text, unsigned flags) = 0;
  // Whether the service went away under a connection that had worked: what it was saying will never
  // report its end. Looked at while a wait for it lasts.
  virtual bool ConnectionLost() { return false; }
};

// How the layer makes its engines. A mode-engine factory that throws or returns null means the
// voice-mode engine is unavailable; a system-voice factory that throws is a reported failure.
struct EngineFactories {
  std::function<std::unique_ptr<ModeEngine>()> modeEngine;
  std::function<std::unique_ptr<SystemVoice>()> systemVoice;
};

}  // namespace speech
