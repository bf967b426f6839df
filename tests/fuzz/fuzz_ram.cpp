// The memory image: the fuzz bytes are ram.dat in the working directory (the process works in its
// scratch folder). A load that succeeds fills Ram from address 0 with the file's first bytes, as many
// as its size modulo 65,536 (a whole multiple counting as 65,536), and leaves the rest as it was.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "runtime/machine.h"
#include "runtime/memory.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::current_path(fuzz_support::ScratchDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::ResetMachineState();
  auto& ram = runtime::Machine().Ram;
  constexpr std::uint8_t kBefore = 0xA5;  // shows which bytes the load left alone
  ram.fill(kBefore);
  fuzz_support::WriteBytes(runtime::RamFile(), fuzz_support::AsText(data, size));
  bool loaded = true;
  try {
    runtime::LoadRam();
  } catch (const platform::IoError&) {
    loaded = false;
  }
  std::size_t count = size % runtime::kRamSize;
  if (count == 0 && size > 0) count = runtime::kRamSize;
  fuzz_support::Check(loaded == (size > 0), "a file of " + std::to_string(size) + " bytes was " +
                                                (loaded ? "loaded" : "refused"));
  if (!loaded) count = 0;
  fuzz_support::Check(std::equal(ram.begin(), ram.begin() + static_cast<std::ptrdiff_t>(count), data),
                      "Ram does not hold the file's first bytes");
  fuzz_support::Check(std::all_of(ram.begin() + static_cast<std::ptrdiff_t>(count), ram.end(),
                                  [](std::uint8_t b) { return b == kBefore; }),
                      "the load wrote past the bytes it read");
  runtime::ResetMachineState();
  return 0;
}
