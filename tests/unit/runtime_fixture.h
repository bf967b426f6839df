#pragma once
// A runtime over fakes: scripted pump, manual clock, and a voice-mode engine that records what is
// spoken (speech never starts, so each SpeakAndWait returns after its one pass of events).
#include <gtest/gtest.h>

#include "platform/services.h"
#include "runtime/machine.h"
#include "speech/speech_layer.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/manual_clock.h"
#include "tests/fakes/scripted_pump.h"

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::ResetMachineState();
    platform::InstallServices({&pump, &clock, nullptr, nullptr});
    fakes::OpenRecordingVoice(log);
    log.clear();
  }
  void TearDown() override {
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    platform::InstallServices({});
  }

  // The texts handed to the engine, in order.
  std::vector<std::string> spoken() const {
    std::vector<std::string> texts;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0) texts.push_back(call.substr(9, call.size() - 10));
    }
    return texts;
  }
  static void SetCursor(int col, int row) {
    runtime::Machine().ScreenCursor.SetCol(static_cast<std::uint8_t>(col));
    runtime::Machine().ScreenCursor.SetRow(static_cast<std::uint8_t>(row));
  }
  static std::pair<int, int> Cursor() {
    return {runtime::Machine().ScreenCursor.GetCol(), runtime::Machine().ScreenCursor.GetRow()};
  }
  static const std::string& Line(int row) { return runtime::Machine().screenLines[row]; }
  static std::string Padded(std::string text) {
    if (text.size() < 80) text.resize(80, ' ');
    return text;
  }

  fakes::ScriptedPump pump;
  fakes::ManualClock clock;
  fakes::CallLog log;
};
