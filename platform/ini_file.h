#pragma once
// The Windows initialisation-file format over SimpleIni: sections and keys matched without regard to
// case, values read without surrounding blanks and cut at 2,047 characters. Every call reads the file
// afresh and every write replaces it atomically before returning; the file is never held open.
// Texts are Windows-1250 bytes, stored unconverted.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// "Unable to write to <path>"
class SettingsWriteError : public SystemError {
 public:
  using SystemError::SystemError;
};

// The integer rule of the format: decimal with an optional sign, or "0x"/"0X" and hexadecimal digits;
// the result must fit 32 bits. False for any other text.
bool ParseProfileInteger(std::string_view text, long& value);

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return m_path; }
  bool exists() const;

  std::string readString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // Decimal, or hexadecimal after "0x"/"0X" when the value is longer than two characters; any other
  // text gives `fallback`.
  long readInteger(const std::string& section, const std::string& key, long fallback) const;
  // An integer; anything but 0 is true.
  bool readBool(const std::string& section, const std::string& key, bool fallback) const;

  // Creates the file, section or key when missing. Throws SettingsWriteError when the file cannot be
  // written; the old file is then left as it was.
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, long value);
  void writeBool(const std::string& section, const std::string& key, bool value);

 private:
  std::filesystem::path m_path;
};

}  // namespace platform
