#pragma once
// A window that is not open says nothing to a screen reader. Qt sends a focus event for the current
// item of a list in a hidden window when the list is filled (the voice window's list at start-up), and
// a screen reader then announces a window the user cannot reach. Installed once, after the application
// object: focus and selection events of a widget whose window is hidden are dropped; every other event
// goes on to the screen reader as before.
namespace platform {

void QuietHiddenWindows();

}  // namespace platform
