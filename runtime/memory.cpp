/*
 * Moves the memory image between Machine().Ram and its file, and reads single bytes from it.
 * LoadRam records in RamFileTaken whether the file may be overwritten, and SaveRamIfTaken obeys
 * that at the end, so the load has to come first. SaveRam itself does not look at the flag.
 */
#include "runtime/memory.h"

#include <cmath>
#include <fstream>
#include <string_view>

#include "platform/cp1250.h"
#include "platform/errors.h"
#include "platform/file_places.h"
#include "platform/files.h"
#include "resources/host_texts.h"
#include "runtime/machine.h"

namespace runtime {
namespace {

// The memory image's failures in the language in force.
std::string FileError(resources::HostTextId what, const std::filesystem::path& file, const std::error_code& why) {
  return resources::HostText(what, platform::Utf8ToCp1250(file.string()), platform::Utf8ToCp1250(why.message()));
}

}  // namespace

const std::filesystem::path& RamFile() { return platform::Places().ramFile; }

void LoadRam() {
  const std::filesystem::path& ram_file = RamFile();
  // Cleared first, so a load that throws on a directory, a failed open or a short read leaves the
  // file barred from SaveRamIfTaken.
  Machine().RamFileTaken = false;
  std::error_code ec;
  const bool exists = std::filesystem::exists(ram_file, ec);
  // An error while checking is not taken as a missing file; it goes on to the checks below.
  if (!exists && !ec) {
    Machine().RamFileTaken = true;
    return;
  }
  if (std::filesystem::is_directory(ram_file, ec)) {
    throw platform::IoError(FileError(resources::HostTextId::CannotReadFile, ram_file,
                                      std::make_error_code(std::errc::is_a_directory)));
  }
  std::ifstream in(ram_file, std::ios::binary);
  if (!in) {
    throw platform::IoError(FileError(resources::HostTextId::CannotOpenFile, ram_file,
                                      std::error_code(errno, std::generic_category())));
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0, std::ios::beg);
  // The count is kept in 16 bits, as the machine's loader did.
  std::uint64_t count = size % kRamSize;
  // 65,536 bytes leave remainder 0 and are read whole; 70,000 bytes leave 4,464, and only those
  // are read.
  if (count == 0) count = kRamSize;
  // True only for size 0, whose count has just become 65,536.
  if (count > size) {
    // An empty file holds nothing a new image could overwrite.
    Machine().RamFileTaken = size == 0;
    throw platform::IoError("Read beyond end of file '" + ram_file.string() + "'");
  }
  // Read into a local buffer, so a short read throws with Ram unchanged.
  std::array<std::uint8_t, kRamSize> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (static_cast<std::uint64_t>(in.gcount()) != count) {
    throw platform::IoError("Read beyond end of file '" + ram_file.string() + "'");
  }
  std::copy_n(bytes.begin(), count, Machine().Ram.begin());
  Machine().RamFileTaken = true;
}

void SaveRam() {
  const std::filesystem::path& ram_file = RamFile();
  const auto& ram = Machine().Ram;
  const std::string_view bytes(reinterpret_cast<const char*>(ram.data()), ram.size());
  if (const std::error_code failure = platform::WriteFileAtomically(ram_file, bytes)) {
    throw platform::IoError(FileError(resources::HostTextId::CannotWriteFile, ram_file, failure));
  }
}

bool SaveRamIfTaken() {
  if (!Machine().RamFileTaken) return false;
  SaveRam();
  return true;
}

std::uint8_t PeekByte(double address) {
  const double truncated = std::trunc(address);
  // NaN fails both comparisons and gives 0. An address of 65535.9 truncates to the last byte.
  if (!(truncated >= 0 && truncated < static_cast<double>(kRamSize))) return 0;
  return Machine().Ram[static_cast<std::size_t>(truncated)];
}

}  // namespace runtime
