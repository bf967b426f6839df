#include "runtime/input.h"

#include <string_view>

#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/run_pause.h"
#include "runtime/numbers.h"
#include "runtime/print.h"

namespace runtime {

using resources::TextId;
namespace {

// UI thread only.
InputDialogSeam*& InstalledDialog() {
  static InputDialogSeam* dialog = nullptr;
  return dialog;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

void TrimBlanks(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && IsBlank(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

// Shows the dialog for a new line. False when it was closed without OK: the line stays empty.
bool AskForLine(double& variable, std::uint8_t mode) {
  MachineState& m = Machine();
  if (mode != 0) PrintText(resources::LocalString(TextId::InputCaption), kPrintNewLine);
  InputDialogSeam* dialog = InstalledDialog();
  if (!dialog) return false;
  dialog->clearAndFocusEdit();
  if (!dialog->showModal()) return false;
  const std::string typed = dialog->text();
  if (typed.empty()) variable = 0;
  m.InputRemainder = typed;
  TrimBlanks(m.InputRemainder);
  return true;
}

// Takes the next value from InputRemainder; false when it is not a number.
bool TakeValue(double& variable) {
  std::string& rest = Machine().InputRemainder;
  if (!rest.empty() && rest.front() == ',') rest.erase(0, 1);
  TrimBlanks(rest);
  double value = 0;
  const std::size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    const bool converted = ParseUserNumber(std::string_view(rest).substr(0, comma), value);
    if (converted) variable = value;
    rest.erase(0, comma + 1);
    TrimBlanks(rest);
    return converted;
  }
  bool converted = true;
  if (rest.empty()) {
    variable = 0;
  } else if ((converted = ParseUserNumber(rest, value))) {
    variable = value;
  }
  rest.clear();
  return converted;
}

}  // namespace

void InstallInputDialog(InputDialogSeam* dialog) { InstalledDialog() = dialog; }

std::string PollKey() {
  WaitWhileRunPaused();
  platform::ThePump().processPending();
  MachineState& m = Machine();
  std::string key = std::move(m.KeyBuffer);
  m.KeyBuffer.clear();
  return key;
}

void InputNumber(double& variable, std::uint8_t mode) {
  WaitWhileRunPaused();
  MachineState& m = Machine();
  bool shown = false;
  if (mode == 0 || mode == 2) m.InputRemainder.clear();
  bool ok = true;
  do {
    ok = true;
    if (m.InputRemainder.empty() && AskForLine(variable, mode)) {
      shown = true;
      // A line that starts with a comma answers this call with 0 and keeps the rest for the next.
      if (!m.InputRemainder.empty() && m.InputRemainder.front() == ',') {
        variable = 0;
        m.InputRemainder.erase(0, 1);
        return;
      }
    }
    if (!m.InputRemainder.empty()) ok = TakeValue(variable);
    if (!ok) {
      if (shown) {
        // The user typed it: ask again for the whole line.
        m.InputRemainder.clear();
        PrintText(resources::LocalString(TextId::PleaseRetype), kPrintNewLine);
      } else {
        // Left over from an earlier line: nobody is there to retype it.
        ok = true;
        variable = 0;
      }
    }
  } while (!ok);
}

}  // namespace runtime
