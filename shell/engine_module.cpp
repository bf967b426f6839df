// The module itself: the concrete device, engines and display behind the table the program reads.
#include "shell/engine_module.h"

#include "platform/audio/sdl_audio_device.h"
#include "platform/braille/brlapi_display.h"
#include "speech/engines/espeak_engine.h"
#include "speech/engines/speech_dispatcher_voice.h"

namespace {

// Entries are matched to EngineModule's fields by position, so both must keep the same order, abi
// first. The lambdas capture nothing, which lets them convert to the table's plain function
// pointers.
const shell::EngineModule kModule{
    shell::kEngineModuleAbi,
    [] { speech::EspeakEngine::BeginStarting(); },
    []() -> std::unique_ptr<platform::AudioDevice> { return platform::SdlAudioDevice::Open(); },
    [](platform::SpeechChannel& channel, platform::EventPump& pump) -> std::unique_ptr<speech::ModeEngine> {
      return std::make_unique<speech::EspeakEngine>(channel, pump);
    },
    [](platform::EventPump& pump) -> std::unique_ptr<speech::SystemVoice> {
      return speech::SpeechDispatcherVoice::Connect(pump);
    },
    [](std::function<void(std::function<void()>)> post,
       std::function<void(const std::string&)> refused) -> std::unique_ptr<platform::BrailleDisplay> {
      return std::make_unique<platform::BrlapiDisplay>(std::move(post), std::move(refused));
    },
};

}  // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by kEngineModuleEntry; the two
// spellings must agree. The address points into the module's own static data and holds while the
// module stays loaded.
extern "C" __attribute__((visibility("default"))) const shell::EngineModule* lunira_engine_module() { return &kModule; }
