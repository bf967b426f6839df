#include "platform/ini_file.h"

// Bytes are stored unconverted: the file is Windows-1250, like every text of the logic.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps the template bodies behind this switch
#include <SimpleIni.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/cp1250.h"
#include "platform/decimal.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kMaxValueLength = 2047;

// Loads the file as it stands; a missing or unreadable file reads as empty.
void Load(const std::filesystem::path& path, CSimpleIniA& ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetQuotes(false);
  ini.SetSpaces(false);  // "key=value", as the Windows writer has it
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ini.LoadData(bytes.data(), bytes.size());
}

}  // namespace

bool ParseProfileInteger(std::string_view text, long& value) {
  // "0x" marks hexadecimal only when more follows it; hexadecimal wraps into 32 bits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    std::uint32_t bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  const std::optional<std::int32_t> decimal = ParseInt32(text);
  if (!decimal) return false;
  value = *decimal;
  return true;
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool IniFile::exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(m_path, ec);
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  CSimpleIniA ini;
  Load(m_path, ini);
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (value == nullptr) return fallback;
  std::string text(value);
  if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
  return text;
}

long IniFile::readInteger(const std::string& section, const std::string& key, long fallback) const {
  long value = 0;
  return ParseProfileInteger(readString(section, key, ""), value) ? value : fallback;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool fallback) const {
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  CSimpleIniA ini;
  Load(m_path, ini);
  if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
    throw SettingsWriteError("Unable to write to " + Utf8ToCp1250(m_path.string()));
  }
  std::string bytes;
  if (ini.Save(bytes) < 0 || WriteFileAtomically(m_path, bytes)) {
    throw SettingsWriteError("Unable to write to " + Utf8ToCp1250(m_path.string()));
  }
}

void IniFile::writeInteger(const std::string& section, const std::string& key, long value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace platform
