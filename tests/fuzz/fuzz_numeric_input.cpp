// The numeric input: the fuzz bytes are a line typed into the input dialog (the first byte picks the
// user's decimal separator, "." or ","). The line goes through InputNumber as the program reads it,
// one value per call while values are left, and every piece of it through ParseUserNumber:
// - a line of numbers separated by commas gives those numbers, in order, one per call;
// - a number read prints (NumberText) as a text that reads back as the same number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "runtime/numbers.h"
#include "speech/speech_layer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;

// The dialog shows the typed line once; any later showing (a retype asked for) is closed without OK.
class TypedLine final : public runtime::InputDialogSeam {
 public:
  explicit TypedLine(std::string line) : m_line(std::move(line)) {}
  void clearAndFocusEdit() override { m_text.clear(); }
  bool showModal() override {
    ++showings;
    if (showings > 1) return false;
    m_text = m_line;
    return true;
  }
  std::string text() const override { return m_text; }
  int showings = 0;

 private:
  std::string m_line;
  std::string m_text;
};

// Printing a prompt pauses at punctuation; here no time passes.
class StillClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return {}; }
  void sleepFor(std::chrono::milliseconds) override {}
  platform::TimeOfDay localTime() override { return {12, 0, 0}; }
  std::uint64_t randomSeed() override { return 1; }
};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitAtCommas(std::string_view line) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t comma = line.find(',');
    pieces.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return pieces;
}

bool SameNumber(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// A number the user typed, printed, reads back as the number printed.
void CheckPrintedNumberReadsBack(double value) {
  if (!std::isfinite(value)) return;  // printed as INF, which is no number to type
  const std::string printed = runtime::NumberText(value);
  double again = 0;
  Check(runtime::ParseUserNumber(printed, again), "the printed number '" + printed + "' does not read");
  Check(runtime::NumberText(again) == printed, "the printed number '" + printed + "' reads back as '" +
                                                   runtime::NumberText(again) + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static StillClock clock;
  runtime::ResetMachineState();
  speech::ResetSpeechState();
  speech::State().VoiceAllowed = false;  // prompts are printed, not spoken
  resources::ResetLanguageState();
  platform::InstallServices({nullptr, &clock, nullptr, nullptr});
  runtime::Machine().DecimalSeparator = (data[0] & 1) ? ',' : '.';
  const std::string line(fuzz_support::AsText(data + 1, size - 1));

  // Each piece between commas on its own.
  std::vector<double> numbers;
  bool all_numbers = true;
  for (std::string_view piece : SplitAtCommas(Trimmed(line))) {
    double value = 0;
    const bool converted = runtime::ParseUserNumber(piece, value);
    if (converted) {
      CheckPrintedNumberReadsBack(value);
      numbers.push_back(value);
    }
    all_numbers = all_numbers && converted && !Trimmed(piece).empty();
  }

  // The line as the program reads it.
  TypedLine dialog(line);
  runtime::InstallInputDialog(&dialog);
  constexpr double kUntouched = -12345.25;
  std::vector<double> read;
  double variable = kUntouched;
  runtime::InputNumber(variable, 0);
  read.push_back(variable);
  // Each further call takes the next value; the line cannot hold more values than it has commas + 1.
  const std::size_t most = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  while (!runtime::Machine().InputRemainder.empty()) {
    Check(read.size() < most, "more values read than the line has pieces");
    variable = kUntouched;
    runtime::InputNumber(variable, 1);
    read.push_back(variable);
  }
  Check(dialog.showings <= 2, "the dialog was shown again after it was closed");
  if (all_numbers) {
    Check(read.size() == numbers.size(), "a line of " + std::to_string(numbers.size()) + " numbers gave " +
                                             std::to_string(read.size()) + " values");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      Check(SameNumber(read[i], numbers[i]), "value " + std::to_string(i + 1) + " is " +
                                                 runtime::NumberText(read[i]) + ", the line says " +
                                                 runtime::NumberText(numbers[i]));
    }
  }

  // BASIC's VAL over the same text: a number or 0, or a conversion error for a bad "%" form.
  try {
    const double value = runtime::TextValue(line);
    Check(!std::isnan(value), "VAL gave NAN");
  } catch (const platform::ConversionError&) {
  }

  runtime::InstallInputDialog(nullptr);
  platform::InstallServices({});
  speech::ResetSpeechState();
  runtime::ResetMachineState();
  return 0;
}
