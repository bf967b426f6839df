#pragma once
// The memory image Ram and its file "ram.dat": in the working directory, or in the user's data folder
// when the program is installed (platform::Places().ramFile).
#include <cstdint>
#include <filesystem>

namespace runtime {

// The memory image's file in the layout in force.
const std::filesystem::path& RamFile();

// Reads "ram.dat" into Ram from address 0 when it exists. The byte count is the file size modulo
// 65,536, a multiple of 65,536 counting as 65,536: an empty file fails (there are no bytes to read)
// and a longer file fills Ram only partly. Throws platform::IoError. Notes whether the file may be
// saved over (MachineState::RamFileTaken).
void LoadRam();
// Writes all 65,536 bytes, replacing the file atomically. Throws platform::IoError.
void SaveRam();
// At the end of the program: SaveRam when the file was taken at the start; a file that was never read
// (the start-up failed before, or reading failed) keeps what it holds. True when it was saved.
bool SaveRamIfTaken();
// Ram at the address truncated toward zero; 0 outside 0..65535.
std::uint8_t PeekByte(double address);

}  // namespace runtime
