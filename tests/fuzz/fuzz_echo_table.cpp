// The echo table: the fuzz bytes are a language's .eky file. Every record the loader keeps must come
// from a line of the file: its text is what follows the line's first "=".
#include <cstdint>
#include <string>
#include <string_view>

#include "keyboard/tables.h"
#include "platform/errors.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyboard::ResetKeyboardTables();
  const std::filesystem::path file = fuzz_support::ScratchDir() / "czech.eky";
  const std::string_view bytes = fuzz_support::AsText(data, size);
  fuzz_support::WriteBytes(file, bytes);
  keyboard::Tables().EchoTableFile = file.string();
  try {
    keyboard::LoadEchoTable();
  } catch (const platform::IoError&) {
    // Unreadable, empty or silent: refused with a message.
  } catch (const platform::ConversionError&) {
    // A line without a code: refused with its line number.
  }
  for (const keyboard::echokeytype& record : keyboard::Tables().EchoTable) {
    if (record.text.empty()) continue;
    const std::string line_end = "=" + record.text;
    const std::size_t at = bytes.find(line_end);
    fuzz_support::Check(at != std::string_view::npos, "an echo text that no line of the file holds");
    fuzz_support::Check(record.text.find('\n') == std::string::npos, "an echo text that spans lines");
  }
  keyboard::ResetKeyboardTables();
  return 0;
}
