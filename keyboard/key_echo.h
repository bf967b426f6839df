#pragma once
// Gives the key echo (speech/) this folder's echo table and the runtime's capital signal. Called once
// by the composition root, and by tests that hear the echo.
namespace keyboard {

void WireKeyEcho();

}  // namespace keyboard
