#pragma once
// The screen writer: lays texts into the 24 x 80 screen at the cursor, wraps, scrolls, and moves the
// cursor as PrintMode asks.
#include <string_view>

namespace runtime {

// Never fails, for a text of any length. Lets no events run.
void WriteScreen(std::string_view text);

// The per-run reset before each run of the built-in program.
void ResetRuntime();

}  // namespace runtime
