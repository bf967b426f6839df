#pragma once
// The program's two ways of reading the keyboard: PollKey takes the pending key, InputNumber reads a
// number through the modal input dialog, BASIC INPUT style. UI thread only.
#include <cstdint>
#include <string>

namespace runtime {

// What InputNumber needs of the input dialog; the window implements it, tests script it.
class InputDialogSeam {
 public:
  virtual ~InputDialogSeam() = default;
  // Empties the edit box and makes it the dialog's active control.
  virtual void clearAndFocusEdit() = 0;
  // Shows the dialog modally, events running; true when it was closed with OK.
  virtual bool showModal() = 0;
  // The edit box's text, Windows-1250.
  virtual std::string text() const = 0;
};

// The dialog InputNumber shows; null (the start) counts as a dialog closed without OK.
void InstallInputDialog(InputDialogSeam* dialog);

// Lets pending events run once, then takes the KeyBuffer and empties it. Never waits.
std::string PollKey();

// Reads one number into `variable`. Mode 0 starts a new line without a prompt, mode 1 goes on with the
// values left over from the previous line (InputRemainder), mode 2 starts a new line after printing
// the InputCaption text. A comma separates values on one line. A value typed that is not a number
// prints the PleaseRetype text and asks again; one left over from an earlier line gives 0. Closing the dialog
// without OK leaves `variable` as it was.
void InputNumber(double& variable, std::uint8_t mode);

}  // namespace runtime
