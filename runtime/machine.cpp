/*
 * Holds the one MachineState, built on the first call of Machine(), and resets it field by field
 * in place, so references to it stay good.
 */
#include "runtime/machine.h"

#include "runtime/run_pause.h"

namespace runtime {

MachineState& Machine() {
  static MachineState state;
  return state;
}

void ResetMachineState() {
  MachineState& m = Machine();
  m.screenLines = {};
  m.ScreenCursor = tscrcursor();
  m.PrintMode = 0;
  m.KeyBuffer.clear();
  m.InputRemainder.clear();
  m.LastToneSet = 1;
  m.LastToneDuration = 1;
  m.ToneActive = false;
  m.LastRandom = 0;
  m.Ram.fill(0);
  m.RamFileTaken = false;
  m.ReturnStack.clear();
  m.ReturnPoint = 0;
  m.ProgramStarted = false;
  if (m.DataFile.is_open()) m.DataFile.close();
  // Closing keeps the stream's end-of-file and error bits; they are cleared separately.
  m.DataFile.clear();
  m.SoundsEnabled = true;
  m.SoundVolume = 0;
  m.DecimalSeparator = '.';
  SetRunPaused(false);
  ForgetRunLine();
  m.Random.seed(0);
  m.screenChanged = nullptr;
}

}  // namespace runtime
