#pragma once
// Whole-file reads and crash-safe writes for the files the system keeps (ram.dat, the settings file).
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces `path` with `bytes` atomically: a temporary file beside it ("<name>.tmp-XXXXXX") is
// written, flushed to disk and renamed over the old one, so a crash or a full disk leaves either the
// old file or the new one whole. A symbolic link stays a link: its target is replaced. A file that
// exists and has no write permission for anyone is treated as read-only and refused (also for root,
// who would otherwise bypass the permission). Returns the failure, if any; on a failure nothing is
// changed and the temporary file is removed. Temporary files that an earlier writer left when it was
// killed are removed on the way (one still being written by another process is locked and kept).
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files of `target` that a writer left when it was killed (unlocked ones);
// start-up calls it for the files it keeps, so no such file outlives the next start.
void RemoveAbandonedTemporaries(const std::filesystem::path& target);

// Truncates the existing file `path` and writes `bytes` into it: not crash-safe, for a file whose
// folder cannot take a temporary file. Never creates the file. Returns the failure, if any.
std::error_code WriteFileInPlace(const std::filesystem::path& path, std::string_view bytes);

// WriteFileAtomically, or WriteFileInPlace when the file exists but its folder cannot hold a
// temporary file (no write permission there, a read-only mount, a name too long for the temporary
// name): such a file is still written, as the system's own file functions would write it.
std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

// A whole file read without throwing. `error` is empty when every byte was read; otherwise
// `opened` tells a file that could not be opened (ENOENT: it does not exist) from one that opened
// but could not be read (a folder gives EISDIR).
struct FileRead {
  std::string bytes;
  std::error_code error;
  bool opened = false;
};
FileRead TryReadWholeFile(const std::filesystem::path& path);

// Reads a whole file. Throws IoError with a message naming the file when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// "<what> '<file>': <reason>", Windows-1250, for IoError messages.
std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             const std::error_code& reason);

}  // namespace platform
