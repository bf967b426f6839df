#pragma once
// The sound device, the two speech engines and the braille display live in a module of their own,
// loaded after the main window shows: their libraries (SDL2, espeak-ng, libspeechd, BrlAPI and what
// they bring: Wayland, ALSA, PulseAudio, libsndfile...) kept the program from its first line for 5 ms,
// a sixth of what a bare Qt window needs to show.
// The module leaves the program's own code to the program: it is linked against nothing of ours,
// and finds the mixer, the speech layer and the services in the program that loads it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class AudioDevice;
class BrailleDisplay;
class EventPump;
class SpeechChannel;
}  // namespace platform
namespace speech {
class ModeEngine;
class SystemVoice;
}  // namespace speech

namespace shell {

// Raised whenever this table, or anything the module and the program share, changes its form: a
// module left from another build is then refused instead of called.
inline constexpr int kEngineModuleAbi = 1;

struct EngineModule {
  int abi;  // kEngineModuleAbi of the build the module comes from; first, so that it can always be read
  // Lets espeak-ng load its data on a thread of its own (after the application has set the locale).
  void (*beginStartingVoice)();
  // Opens the sound output; throws platform::SystemError when none opens.
  std::unique_ptr<platform::AudioDevice> (*openAudioDevice)();
  // espeak-ng speaking into `channel`; throws speech::EngineError when it cannot start.
  std::unique_ptr<speech::ModeEngine> (*startVoice)(platform::SpeechChannel& channel, platform::EventPump& pump);
  // speech-dispatcher, connected on a thread of its own.
  std::unique_ptr<speech::SystemVoice> (*connectSpeechService)(platform::EventPump& pump);
  // The braille display through BRLTTY, connected on a thread of its own; `post` runs a function on
  // the UI thread, `refused` says why BRLTTY refused the connection.
  std::unique_ptr<platform::BrailleDisplay> (*openBrailleDisplay)(std::function<void(std::function<void()>)> post,
                                                                  std::function<void(const std::string&)> refused);
};

// The module's one exported function, by this name, gives its table.
inline constexpr const char* kEngineModuleEntry = "lunira_engine_module";
inline constexpr const char* kEngineModuleFile = "lunira-engines.so";

struct LoadedEngineModule {
  const EngineModule* module = nullptr;
  std::string failure;  // why there is none, when there is none
};

// Where the module is looked for: beside the executable (the build tree, a portable copy), then
// where the installation keeps it, relative to the executable's folder.
std::vector<std::filesystem::path> EngineModulePlaces(const std::filesystem::path& executable_folder);
// Loads the module from the first of `places` that has a file: a file there that is no fitting module
// is a failure, not a reason to look further. Never unloaded: what it made may live until the
// program ends. The failure is in Windows-1250, as every message box text.
LoadedEngineModule LoadEngineModuleFrom(const std::vector<std::filesystem::path>& places);
inline LoadedEngineModule LoadEngineModule(const std::filesystem::path& executable_folder) {
  return LoadEngineModuleFrom(EngineModulePlaces(executable_folder));
}

}  // namespace shell
