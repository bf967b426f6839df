// The sound bank: the fuzz bytes are sounds.dat. A bank the reader accepts must hold what the file
// says (written out again it reads back the same), every tone period gets its band-limited tables,
// and one voice of each item rendered through a mixer gives finite samples within -1..1.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/wave_bank.h"
#include "platform/errors.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;

constexpr int kDeviceRate = 44100;
constexpr int kPeriodFrames = 512;
constexpr int kRenderFrames = 256;
// Tone items are played looped at 64 × f samples per second; these f reach from a low note to far
// above what the device can play.
constexpr double kToneHz[] = {27.5, 440.0, 4186.0, 21000.0, 30000.0};

void CheckTables(const platform::WaveItem& item) {
  const bool tone = item.looped && item.samples.size() == platform::kTonePeriodSamples;
  Check(item.isTonePeriod() == tone, "item '" + item.name + "': band-limited tables on the wrong kind of item");
  if (!tone) return;
  Check(item.bandLimited->size() == platform::kHarmonicsPerPeriod, "item '" + item.name + "': a table is missing");
  for (const std::vector<float>& table : *item.bandLimited) {
    Check(table.size() == platform::kBandTableSize, "item '" + item.name + "': a table of the wrong size");
    for (float v : table) Check(std::isfinite(v), "item '" + item.name + "': a table value that is not finite");
  }
}

// The bank written by Serialize reads back as the same items (16-bit samples: within one step).
void CheckRoundTrip(const platform::WaveBank& bank) {
  std::vector<platform::WaveItem> items;
  for (const auto& item : bank.items()) {
    platform::WaveItem copy = *item;
    copy.bandLimited.reset();
    items.push_back(std::move(copy));
  }
  const platform::WaveBank again = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "again");
  Check(again.size() == bank.size(), "a written bank reads back with another item count");
  for (std::size_t i = 0; i < bank.size(); ++i) {
    const platform::WaveItem& a = *bank.items()[i];
    const platform::WaveItem& b = *again.items()[i];
    Check(a.name == b.name && a.sampleRate == b.sampleRate && a.looped == b.looped &&
              a.samples.size() == b.samples.size(),
          "item '" + a.name + "' reads back with other fields");
    for (std::size_t s = 0; s < a.samples.size(); ++s) {
      Check(std::fabs(a.samples[s] - b.samples[s]) <= 2.0f / 32768.0f, "item '" + a.name + "' reads back with other samples");
    }
    Check(again.find(a.name) == &b, "item '" + a.name + "' is not found by its name");
  }
}

void CheckRender(const float* out, int frames, const std::string& what) {
  for (int i = 0; i < frames; ++i) {
    Check(std::isfinite(out[i]) && out[i] >= -1.0f && out[i] <= 1.0f, what + ": a sample outside -1..1");
  }
}

// One voice of each item as the program plays it (tones looped at their note, the rest once at their
// own rate), a short stretch rendered, then the item stopped and its fade rendered.
void RenderEachItem(const platform::WaveBank& bank) {
  platform::Mixer mixer(kDeviceRate, kPeriodFrames);
  std::vector<float> out(kRenderFrames);
  const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::size_t index = 0;
  for (const auto& item : bank.items()) {
    const double rate = item->isTonePeriod()
                            ? kToneHz[index % std::size(kToneHz)] * static_cast<double>(platform::kTonePeriodSamples)
                            : static_cast<double>(item->sampleRate);
    mixer.startNow(*item, rate, item->looped, index % 3 == 0 ? 0 : -600);
    mixer.render(out.data(), kRenderFrames, now);
    CheckRender(out.data(), kRenderFrames, "item '" + item->name + "'");
    mixer.stopItemNow(*item);
    mixer.render(out.data(), kRenderFrames / 4, now);
    CheckRender(out.data(), kRenderFrames / 4, "item '" + item->name + "' stopping");
    ++index;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::WaveBank bank;
  try {
    bank = platform::WaveBank::Parse(fuzz_support::AsText(data, size), "sounds.dat");
  } catch (const platform::IoError&) {
    return 0;  // damaged: refused with a message naming the file
  }
  for (const auto& item : bank.items()) {
    CheckTables(*item);
    Check(bank.find(item->name) == item.get(), "item '" + item->name + "' is not found by its name");
  }
  CheckRoundTrip(bank);
  RenderEachItem(bank);
  return 0;
}
