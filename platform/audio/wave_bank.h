#pragma once
// The SoundBank: named wave items read from "sounds.dat" (format in docs/sounds-dat.md).
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Tone items repeat every 64 samples: played looped at 64 × f samples per second they sound at f Hz.
inline constexpr std::size_t kTonePeriodSamples = 64;
// Band-limited copies of a tone period: table k-1 holds harmonics 1..k, kBandTableSize samples long.
inline constexpr std::size_t kHarmonicsPerPeriod = kTonePeriodSamples / 2;
inline constexpr std::size_t kBandTableSize = 2048;

struct WaveItem {
  std::string name;
  std::uint32_t sampleRate = 0;  // of the recording; tone items get theirs at each play
  bool looped = false;
  std::vector<float> samples;    // mono, -1..1
  // Filled at load for looped items of exactly one tone period; null for every other item. Items
  // with the same period share one set (the bank holds each timbre several times).
  std::shared_ptr<const std::vector<std::vector<float>>> bandLimited;

  bool isTonePeriod() const { return bandLimited && !bandLimited->empty(); }
  // The table holding harmonics 1..harmonics (1 to kHarmonicsPerPeriod) of a tone period.
  const std::vector<float>& bandTable(std::size_t harmonics) const { return (*bandLimited)[harmonics - 1]; }
  // Seconds the item lasts when played once at its own rate.
  double durationSeconds(double rate) const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

class WaveBank {
 public:
  // Reads and checks a bank file. Throws platform::IoError naming the file when it cannot be read
  // or is damaged in any way (wrong magic or version, a count or length past the end of the file, an
  // empty or repeated name, a zero sample rate, bytes left over).
  static WaveBank Load(const std::filesystem::path& path);
  // The same on a thread of its own: get() gives the bank or throws what Load threw.
  static std::future<WaveBank> LoadAside(const std::filesystem::path& path);
  // The same from bytes; `origin` names the source in error messages.
  static WaveBank Parse(std::string_view bytes, const std::string& origin);
  // The file form of `items`, in order.
  static std::string Serialize(const std::vector<WaveItem>& items);

  // The item, or null when the bank holds none of that name.
  const WaveItem* find(std::string_view name) const;
  std::size_t size() const { return m_items.size(); }
  const std::vector<std::unique_ptr<WaveItem>>& items() const { return m_items; }

 private:
  std::vector<std::unique_ptr<WaveItem>> m_items;  // stable addresses: voices point at them
  std::map<std::string, const WaveItem*, std::less<>> m_byName;
};

// Builds the band-limited tables of a one-period looped item.
void BuildBandLimitedTables(WaveItem& item);

}  // namespace platform
