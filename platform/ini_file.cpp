#include "platform/ini_file.h"

// Bytes are stored unconverted: the file is Windows-1250, like every text of the logic.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps the template bodies behind this switch
#include <SimpleIni.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/cp1250.h"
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
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    std::uint64_t magnitude = 0;
    for (char c : text.substr(2)) {
      int digit = 0;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return false;
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > INT32_MAX) return false;
  value = static_cast<long>(signed_value);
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
