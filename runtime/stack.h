#pragma once
// The ReturnStack of the built-in program's subroutines: last in, first out.
#include <cstdint>

namespace runtime {

void PushReturn(std::int32_t value);
// The top value, removed. An empty stack gives 0, a label that names no block.
std::int32_t PopReturn();
void ClearReturns();

}  // namespace runtime
