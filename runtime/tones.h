#pragma once
// Tones, beeps and clicks from the SoundBank.
#include <optional>
#include <vector>

#include "platform/audio/sound_output.h"
#include "platform/audio/wave_bank.h"
#include "platform/ui_timer.h"

namespace runtime {

// The sound pieces the runtime plays through, owned by the main window. Without a bank every play
// raises "Wave '...' not found"; without an output nothing is heard.
struct SoundSeams {
  const platform::WaveBank* bank = nullptr;
  platform::SoundOutput* output = nullptr;
  platform::UiTimer* timer = nullptr;  // the main window's Timer; its handler is TimerTimer
};

void InstallSound(const SoundSeams& seams);
const SoundSeams& Sound();

// Tones of the frequencies, all together, for `duration` ms of the given set; waits with events
// running until the timer or a key ends them. Consecutive tones join with no gap: a tone that starts
// within a few milliseconds of the previous one's planned end is placed at that end.
void PlayTones(const std::vector<double>& frequencies, double duration, double set);
// Plays "beep" once and blocks, running no events, until its end.
void PlayBeep();
// Plays "click" + number once and blocks, running no events, until its end.
void PlayClick(double number);
// Until when the last tone that ran to its end is heard: its planned end on the output's timeline,
// which runs behind speech. The epoch when no tone is still to be heard out.
platform::TimePoint TonesHeardUntil();
// Whether a sound played now takes its time: machine sounds are on and an audio device is there.
bool SoundsTakeTime();
// The tone timer's handler.
void TimerTimer();
// What a key-down does to a sounding tone: ends its wait now.
void EndToneByKey();
// Reads "sounds.dat" from the working directory. When it is missing: the CannotFindFile text + " sounds.dat"
// in a message box, then the process ends. A damaged file raises platform::IoError.
std::unique_ptr<platform::WaveBank> LoadSoundBank();
// Starts reading the bank LoadSoundBank will read, on a thread of its own, so that start-up goes on
// meanwhile; LoadSoundBank then takes that reading (or its failure) when it asks for the same file.
void BeginLoadingSoundBank();

// Forgets the tone timeline and the seams; for tests.
void ResetSound();

}  // namespace runtime
