/*
 * Keeps the machine's return values with the top at the front of the container, where both push
 * and pop work.
 */
#include "runtime/stack.h"

#include "runtime/machine.h"

namespace runtime {

void PushReturn(std::int32_t value) { Machine().ReturnStack.push_front(value); }

std::int32_t PopReturn() {
  auto& stack = Machine().ReturnStack;
  if (stack.empty()) return 0;
  const std::int32_t value = stack.front();
  stack.pop_front();
  return value;
}

void ClearReturns() { Machine().ReturnStack.clear(); }

}  // namespace runtime
