#pragma once
// The Windows initialisation-file format: sections and keys matched without regard to case, values
// read without surrounding blanks and cut at 2,047 characters; where a key stands twice in its
// section the first one counts. SimpleIni reads the file. A write changes the one line of its key (or
// adds the key to its section, or the section to the end) and keeps every other byte as it was —
// comments wherever they stand, lines without "=", later duplicates, line ends — as the system's own
// writer does; SimpleIni's own writer would drop or reorder some of them. Only where the reader would
// take the edited text otherwise (a "[" left open at the end swallows what follows) does SimpleIni
// write the file from what it read. Every call reads the file
// afresh and every write replaces it before returning; the file is never held open. Texts are
// Windows-1250 bytes, stored unconverted.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/errors.h"

namespace platform {

// "Unable to write to <path>: <reason>"
class SettingsWriteError : public SystemError {
 public:
  using SystemError::SystemError;
};

// The integer rule of the format: decimal with an optional sign, or "0x"/"0X" and hexadecimal digits;
// the result must fit 32 bits. False for any other text.
bool ParseProfileInteger(std::string_view text, long& value);

class IniFile {
 public:
  enum class State {
    Missing,     // nothing at the path: reads give the defaults, a write creates the file
    Readable,
    Unreadable,  // something is there that cannot be read (a folder, no read permission): reads give
                 // the defaults and writes are refused, so that it is never replaced by defaults
  };

  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return m_path; }
  State state() const;
  // Something is at the path, readable or not.
  bool exists() const { return state() != State::Missing; }

  // Never throw: a missing or unreadable file reads as empty.
  std::string readString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // Decimal, or hexadecimal after "0x"/"0X" when the value is longer than two characters; any other
  // text gives `fallback`.
  long readInteger(const std::string& section, const std::string& key, long fallback) const;
  // An integer; anything but 0 is true.
  bool readBool(const std::string& section, const std::string& key, bool fallback) const;

  // Creates the file, section or key when missing; a value is one line (a line break or NUL ends
  // it). Throws SettingsWriteError when the file cannot be read or written; the old file is then
  // left as it was.
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, long value);
  void writeBool(const std::string& section, const std::string& key, bool value);

 private:
  std::filesystem::path m_path;
};

}  // namespace platform
