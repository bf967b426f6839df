/*
 * Checks that a serialized sound bank reads back intact, that damaged bytes are refused with an
 * IoError, and that looped tone periods get correct band-limited tables. Banks are built in memory
 * with Serialize and handed to Parse, whose second argument is the file name used in error
 * messages. The damage tests patch or cut the bytes of one small bank, so their offsets depend on
 * its layout. The table tests measure the strength of single harmonics by correlation.
 */
#include "platform/audio/wave_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/errors.h"

namespace {

using platform::WaveBank;
using platform::WaveItem;

WaveItem Item(std::string name, std::uint32_t rate, bool looped, std::vector<float> samples) {
  WaveItem item;
  item.name = std::move(name);
  item.sampleRate = rate;
  item.looped = looped;
  item.samples = std::move(samples);
  return item;
}

// One period of 64 samples, half at 0.5 and half at -0.5. Its mean is zero and it holds odd
// harmonics only, which the table tests rely on.
std::vector<float> Square() {
  std::vector<float> period(64);
  for (int i = 0; i < 64; ++i) period[i] = i < 32 ? 0.5f : -0.5f;
  return period;
}

// snd13 must stay first and keep its five-letter name, because the damage test patches bytes at
// fixed offsets in that item.
std::string SmallBank() {
  return WaveBank::Serialize({Item("snd13", 28160, true, Square()), Item("click6", 44100, false, {0.25f, -0.5f, 0.0f})});
}

TEST(WaveBank, ReadsBackWhatWasWritten) {
  const WaveBank bank = WaveBank::Parse(SmallBank(), "sounds.dat");
  ASSERT_EQ(bank.size(), 2u);
  const WaveItem* click = bank.find("click6");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->sampleRate, 44100u);
  EXPECT_FALSE(click->looped);
  EXPECT_NEAR(click->samples[0], 0.25f, 1e-4);
  EXPECT_NEAR(click->samples[1], -0.5f, 1e-4);
  // click6 is unlooped and has three samples, so it is no tone period; snd13 is looped with 64.
  EXPECT_FALSE(click->isTonePeriod());
  EXPECT_TRUE(bank.find("snd13")->isTonePeriod());
  EXPECT_EQ(bank.find("snd14"), nullptr);
  // Three samples played at 44100 a second; the argument is the playback rate.
  EXPECT_NEAR(click->durationSeconds(44100), 3.0 / 44100, 1e-12);
}

TEST(WaveBank, DamagedFilesAreClearErrorsNamingTheFile) {
  const std::string good = SmallBank();
  // Overwrites bytes in place, so the size and all later offsets stay as they were.
  auto with = [&](std::size_t offset, std::string bytes) {
    std::string b = good;
    b.replace(offset, bytes.size(), bytes);
    return b;
  };
  // The first item starts with its name's length byte. That byte and the five letters of "snd13"
  // take 6 bytes, which puts the sample rate at first_item + 6. Numbers are little-endian, and the
  // patches give their lengths explicitly because a zero byte would end a plain C string.
  const std::size_t first_item = 16;
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"empty", ""},
      {"not a bank", "RIFF....WAVEfmt "},
      {"unknown version", with(8, std::string("\x02\x00", 2))},
      {"absurd item count", with(12, std::string("\xFF\xFF\xFF\x7F", 4))},
      {"count larger than the items", with(12, std::string("\x03\x00\x00\x00", 4))},
      {"empty name", with(first_item, std::string("\x00", 1))},
      {"zero sample rate", with(first_item + 6, std::string("\x00\x00\x00\x00", 4))},
      {"8-bit samples", with(first_item + 11, std::string("\x08", 1))},
      {"no samples", with(first_item + 14, std::string("\x00\x00\x00\x00", 4))},
      {"a huge sample count in a small file", with(first_item + 14, std::string("\x00\x00\x00\x01", 4))},
      {"bytes after the last item", good + "x"},
      {"the same name twice", WaveBank::Serialize({Item("beep", 8000, false, {0}), Item("beep", 8000, false, {0})})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      WaveBank::Parse(row.bytes, "sounds.dat");
      // A non-fatal failure, so the remaining rows still run.
      ADD_FAILURE() << "parsed";
    } catch (const platform::IoError& e) {
      // rfind from position 0 matches only at the start, making this a prefix check; the detail
      // after the colon is free to differ.
      EXPECT_EQ(std::string(e.what()).rfind("The sound bank 'sounds.dat' is damaged: ", 0), 0u) << e.what();
    }
  }
}

TEST(WaveBank, EveryTruncationAndRandomDamageFailsCleanly) {
  const std::string good = SmallBank();
  for (std::size_t length = 0; length < good.size(); ++length) {
    // Every shorter prefix must fail, from the empty one to the bank lacking just its last byte.
    EXPECT_THROW(WaveBank::Parse(good.substr(0, length), "x"), platform::IoError) << length;
  }
  // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = good;
    for (int flips = 0; flips < 3; ++flips) damaged[random() % damaged.size()] = static_cast<char>(random());
    // Either outcome passes, since a changed sample value can still leave a valid bank. Any other
    // exception fails the test.
    try {
      WaveBank::Parse(damaged, "x");
    } catch (const platform::IoError&) {
    }
  }
}

// Harmonic k of a band-limited table, by correlation.
double Harmonic(const std::vector<float>& table, int k) {
  double c = 0, s = 0;
  const double n = static_cast<double>(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    c += table[i] * std::cos(2 * std::numbers::pi * k * static_cast<double>(i) / n);
    s += table[i] * std::sin(2 * std::numbers::pi * k * static_cast<double>(i) / n);
  }
  // Combining both sums makes the result independent of phase, and 2 / n scales it to the
  // amplitude: a sine of height 0.5 gives 0.5 at its own harmonic.
  return std::hypot(c, s) * 2 / n;
}

TEST(WaveBank, BandLimitedTablesKeepExactlyTheHarmonicsAllowed) {
  const WaveBank bank = WaveBank::Parse(SmallBank(), "x");
  const WaveItem& tone = *bank.find("snd13");
  ASSERT_TRUE(tone.isTonePeriod());
  // One table for each harmonic limit.
  ASSERT_EQ(tone.bandLimited->size(), platform::kHarmonicsPerPeriod);
  for (int limit : {1, 3, 8, 31}) {
    SCOPED_TRACE(limit);
    const auto& table = tone.bandTable(limit);
    // A square wave's odd harmonics (4/π·0.5/k), nothing above the limit.
    EXPECT_NEAR(Harmonic(table, 1), 2 / std::numbers::pi, 0.02);
    if (limit >= 3) {
      EXPECT_NEAR(Harmonic(table, 3), 2 / (3 * std::numbers::pi), 0.02);
    }
    // With an odd limit, limit + 1 is even and empty in a square wave anyway, so the first
    // harmonic that could leak through is limit + 2, such as 3 for limit 1.
    EXPECT_LT(Harmonic(table, limit + 2), 1e-6);
  }
  // All harmonics: the table passes through the original period (its mean is 0 here).
  const auto& full = tone.bandTable(platform::kHarmonicsPerPeriod);
  // Table points per original sample. Samples 8 and 40 lie in the middle of the high and the low
  // half, away from the jumps.
  const std::size_t stride = platform::kBandTableSize / 64;
  EXPECT_NEAR(full[8 * stride], 0.5, 0.002);
  EXPECT_NEAR(full[40 * stride], -0.5, 0.002);
}

TEST(WaveBank, ItemsRepeatingAPeriodShareItsTablesAndOthersGetTheirOwn) {
  std::vector<float> sine(64);
  // Two full cycles in the 64 samples, so the period holds harmonic 2 and nothing else.
  for (int i = 0; i < 64; ++i) sine[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 2 * i / 64));
  const WaveBank bank = WaveBank::Parse(WaveBank::Serialize({Item("snd13", 28160, true, Square()),
                                                              Item("snd14", 28160, true, sine),
                                                              Item("snd23", 28160, true, Square()),
                                                              Item("once", 28160, false, Square())}),
                                        "x");
  const WaveItem& square = *bank.find("snd13");
  const WaveItem& other = *bank.find("snd14");
  const WaveItem& again = *bank.find("snd23");
  // snd13 and snd23 hold the same samples under different names, so sharing follows the waveform
  // and not the name.
  EXPECT_EQ(again.bandLimited, square.bandLimited);
  ASSERT_TRUE(other.isTonePeriod());
  EXPECT_NE(other.bandLimited, square.bandLimited);
  // The second item's tables are its own period's: harmonic 2 alone, not the square's odd ones.
  const auto& full = other.bandTable(platform::kHarmonicsPerPeriod);
  EXPECT_NEAR(Harmonic(full, 2), 0.5, 0.002);
  EXPECT_LT(Harmonic(full, 1), 1e-6);
  EXPECT_LT(Harmonic(full, 3), 1e-6);
  // It has the same 64 samples as snd13 but is not looped, and that alone keeps it from being a
  // tone period.
  EXPECT_FALSE(bank.find("once")->isTonePeriod());
}

}  // namespace
