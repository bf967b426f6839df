#pragma once
// Whole-file reads and crash-safe writes for the files the system keeps (ram.dat, the settings file).
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces `path` with `bytes` atomically: a temporary file beside it is written, flushed to disk and
// renamed over the old one, so a crash or a full disk leaves either the old file or the new one whole.
// A file that exists and has no write permission for anyone is treated as read-only and refused
// (also for root, who would otherwise bypass the permission). Returns the failure, if any; on a
// failure nothing is changed and no temporary file is left behind.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. Throws IoError with a message naming the file when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// "<what> '<file>': <reason>", Windows-1250, for IoError messages.
std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             const std::error_code& reason);

}  // namespace platform
