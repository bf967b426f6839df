#pragma once
// The key echo: one character spoken by its name from the echo table, a capital letter announced by
// a short high tone first.
#include <string_view>

namespace speech {

void EchoKey(std::string_view text);

}  // namespace speech
