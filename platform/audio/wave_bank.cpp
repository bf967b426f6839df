/*
 * Turns the bytes of a sound bank into named wave items and back. Load hands the file's bytes to
 * Parse, which walks them once from front to back through a bounds-checking Reader and throws at
 * the first thing that does not fit. Looped items of exactly one tone period also get band-limited
 * tables, built or shared before the item joins the bank. Serialize writes the same fields in the
 * same order, so a change of layout has to be made in both.
 */
#include "platform/audio/wave_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/cp1250.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr char kMagic[8] = {'L', 'N', 'R', 'W', 'A', 'V', 'E', 'S'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint32_t kMaxItems = 4096;
constexpr std::size_t kMaxNameLength = 63;
constexpr std::uint32_t kMaxSampleRate = 384000;
constexpr std::uint32_t kMaxSamples = 1u << 24;  // 16 M samples: far beyond any item, far below memory
constexpr std::uint8_t kFlagLooped = 1;

// Keeps a view of the bytes and a reference to the origin, so both must outlive it.
class Reader {
 public:
  Reader(std::string_view bytes, const std::string& origin) : m_bytes(bytes), m_origin(origin) {}

  void need(std::size_t count, const char* what) const {
    // m_pos never passes the end, so the subtraction cannot wrap, whereas adding a huge count to
    // m_pos could.
    if (m_bytes.size() - m_pos < count) fail(std::string(what) + " runs past the end of the file");
  }
  std::uint8_t u8(const char* what) {
    need(1, what);
    return static_cast<std::uint8_t>(m_bytes[m_pos++]);
  }
  std::uint16_t u16(const char* what) {
    need(2, what);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const auto v = static_cast<std::uint16_t>(Byte(0) | (Byte(1) << 8));
    m_pos += 2;
    return v;
  }
  std::uint32_t u32(const char* what) {
    need(4, what);
    const std::uint32_t v = Byte(0) | (Byte(1) << 8) | (Byte(2) << 16) | (static_cast<std::uint32_t>(Byte(3)) << 24);
    m_pos += 4;
    return v;
  }
  std::string_view take(std::size_t count, const char* what) {
    need(count, what);
    const std::string_view v = m_bytes.substr(m_pos, count);
    m_pos += count;
    return v;
  }
  bool atEnd() const { return m_pos == m_bytes.size(); }
  [[noreturn]] void fail(const std::string& reason) const {
    throw IoError("The sound bank '" + Utf8ToCp1250(m_origin) + "' is damaged: " + reason);
  }

 private:
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
  // bits.
  std::uint32_t Byte(std::size_t offset) const { return static_cast<unsigned char>(m_bytes[m_pos + offset]); }

  std::string_view m_bytes;
  const std::string& m_origin;
  std::size_t m_pos = 0;
};

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

void BuildBandLimitedTables(WaveItem& item) {
  // Cleared before the test, so an item that does not qualify ends with no tables and
  // isTonePeriod() is false for it.
  item.bandLimited.reset();
  if (!item.looped || item.samples.size() != kTonePeriodSamples) return;
  // Harmonic amplitudes of the period (a real DFT of 64 points).
  constexpr std::size_t n = kTonePeriodSamples;
  // Indexed by harmonic number; entry 0, the constant part, stays unused.
  std::vector<double> cosine(kHarmonicsPerPeriod + 1), sine(kHarmonicsPerPeriod + 1);
  for (std::size_t k = 1; k <= kHarmonicsPerPeriod; ++k) {
    double c = 0, s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double phase = 2 * std::numbers::pi * static_cast<double>(k * i) / n;
      c += item.samples[i] * std::cos(phase);
      s += item.samples[i] * std::sin(phase);
    }
    // The Nyquist harmonic has no sine part and counts once.
    const double scale = (k == kHarmonicsPerPeriod) ? 1.0 / n : 2.0 / n;
    // A period holding one full sine of amplitude 1 sums to s = 32 at k = 1, and 32 × 2/64 gives
    // back 1.
    cosine[k] = c * scale;
    sine[k] = s * scale;
  }
  // One sine table serves every harmonic: phase k·i wraps around the table.
  std::vector<double> unit_sine(kBandTableSize);
  for (std::size_t i = 0; i < kBandTableSize; ++i) {
    unit_sine[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / kBandTableSize);
  }
  // A cosine is the sine read a quarter turn, 512 entries, further on.
  const std::size_t quarter = kBandTableSize / 4;
  std::vector<double> sum(kBandTableSize, 0.0);  // without the constant part: no offset clicks
  auto tables = std::make_shared<std::vector<std::vector<float>>>();
  tables->reserve(kHarmonicsPerPeriod);
  // The sum is kept from one harmonic to the next, so each table is the one before plus harmonic
  // k; the order of this loop is what bandTable() relies on.
  for (std::size_t k = 1; k <= kHarmonicsPerPeriod; ++k) {
    for (std::size_t i = 0; i < kBandTableSize; ++i) {
      // For k = 3 and i = 1000 the phase 3000 wraps to 952; the cosine is then read at 1464.
      const std::size_t phase = (k * i) % kBandTableSize;
      sum[i] += cosine[k] * unit_sine[(phase + quarter) % kBandTableSize] + sine[k] * unit_sine[phase];
    }
    tables->emplace_back(sum.begin(), sum.end());
  }
  item.bandLimited = std::move(tables);
}

WaveBank WaveBank::Parse(std::string_view bytes, const std::string& origin) {
  Reader in(bytes, origin);
  if (in.take(sizeof kMagic, "the file header") != std::string_view(kMagic, sizeof kMagic)) {
    in.fail("it is not a sound bank");
  }
  const std::uint16_t version = in.u16("the file header");
  if (version != kVersion) in.fail("version " + std::to_string(version) + " is not known");
  in.u16("the file header");
  const std::uint32_t count = in.u32("the item count");
  // Checked before the loop, so a damaged count is reported as such and not as some later item
  // running past the end.
  if (count > kMaxItems) in.fail("it claims " + std::to_string(count) + " items");

  WaveBank bank;
  for (std::uint32_t index = 0; index < count; ++index) {
    const std::string where = "item " + std::to_string(index + 1);
    auto item = std::make_unique<WaveItem>();
    const std::uint8_t name_length = in.u8(where.c_str());
    if (name_length == 0 || name_length > kMaxNameLength) in.fail(where + " has a name of " + std::to_string(name_length) + " bytes");
    item->name = std::string(in.take(name_length, where.c_str()));
    item->sampleRate = in.u32(where.c_str());
    if (item->sampleRate == 0 || item->sampleRate > kMaxSampleRate) {
      in.fail("item '" + item->name + "' has the sample rate " + std::to_string(item->sampleRate));
    }
    const std::uint8_t flags = in.u8(where.c_str());
    const std::uint8_t bits = in.u8(where.c_str());
    in.u16(where.c_str());
    if (bits != 16) in.fail("item '" + item->name + "' has " + std::to_string(bits) + "-bit samples");
    item->looped = (flags & kFlagLooped) != 0;
    const std::uint32_t samples = in.u32(where.c_str());
    if (samples == 0 || samples > kMaxSamples) {
      in.fail("item '" + item->name + "' has " + std::to_string(samples) + " samples");
    }
    // The bytes are claimed before the vector is resized, so a false sample count fails here
    // without allocating room for it. At the limit this is 32 MiB.
    const std::string_view data = in.take(std::size_t{samples} * 2, ("the samples of item '" + item->name + "'").c_str());
    item->samples.resize(samples);
    for (std::uint32_t i = 0; i < samples; ++i) {
      const auto lo = static_cast<unsigned char>(data[2 * i]);
      const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
      // The cast to 16 bits restores the sign: bytes 0x00 0x80 become -32768 and so -1.0, while
      // 0x00 0x40 become 16384 and so 0.5.
      item->samples[i] = static_cast<float>(static_cast<std::int16_t>(lo | (hi << 8))) / 32768.0f;
    }
    if (bank.m_byName.count(item->name)) in.fail("the name '" + item->name + "' appears twice");
    // Building the tables is most of the load's cost: an item repeating an earlier period shares its set.
    const auto same_period = std::find_if(bank.m_items.begin(), bank.m_items.end(), [&](const auto& earlier) {
      // Name and sample rate may differ, since the tables depend on the samples alone. Samples are
      // compared exactly.
      return earlier->isTonePeriod() && earlier->looped == item->looped && earlier->samples == item->samples;
    });
    if (same_period != bank.m_items.end()) {
      item->bandLimited = (*same_period)->bandLimited;
    } else {
      BuildBandLimitedTables(*item);
    }
    // Must come before the move below, which leaves item null. The pointer stays good when m_items
    // grows or the bank is moved, because each item has its own heap allocation.
    bank.m_byName.emplace(item->name, item.get());
    bank.m_items.push_back(std::move(item));
  }
  if (!in.atEnd()) in.fail("bytes follow the last item");
  return bank;
}

WaveBank WaveBank::Load(const std::filesystem::path& path) { return Parse(ReadWholeFile(path), path.string()); }

std::future<WaveBank> WaveBank::LoadAside(const std::filesystem::path& path) {
  // The path is copied into the task, since the caller's may be gone before the thread reads it. A
  // future from std::async waits in its destructor, so dropping it unread still blocks until the
  // load ends.
  return std::async(std::launch::async, [path] { return Load(path); });
}

std::string WaveBank::Serialize(const std::vector<WaveItem>& items) {
  std::string out(kMagic, sizeof kMagic);
  PutU16(out, kVersion);
  PutU16(out, 0);
  PutU32(out, static_cast<std::uint32_t>(items.size()));
  for (const WaveItem& item : items) {
    out.push_back(static_cast<char>(item.name.size()));
    out += item.name;
    PutU32(out, item.sampleRate);
    out.push_back(static_cast<char>(item.looped ? kFlagLooped : 0));
    out.push_back(16);
    PutU16(out, 0);
    PutU32(out, static_cast<std::uint32_t>(item.samples.size()));
    for (float s : item.samples) {
      // Without the clamp a sample of 1.5 would scale to 49151, which does not fit in 16 bits;
      // clamped it is written as 32767.
      const float clamped = std::fmax(-1.0f, std::fmin(1.0f, s));
      const auto v = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
      PutU16(out, static_cast<std::uint16_t>(v));
    }
  }
  return out;
}

const WaveItem* WaveBank::find(std::string_view name) const {
  // The map's transparent comparison looks the view up without building a string. The pointer
  // returned belongs to the bank and lasts as long as its items do.
  const auto found = m_byName.find(name);
  return found == m_byName.end() ? nullptr : found->second;
}

}  // namespace platform
