#pragma once
// The built-in program: the hockey reaction game with Slovak texts, as a flat list of labelled
// blocks over the machine's runtime operations.

namespace program {

// Runs from the greeting until the player declines another game.
void HockeyGame();

}  // namespace program
