/*
 * Exercises the whole-file readers and writers of the platform namespace on a real file system,
 * each test inside a temporary working directory that relative paths refer to. The helpers list a
 * folder's entries and read inode numbers and permission bits, because these tell a file replaced
 * under its name from one overwritten in place. Failures are provoked with permissions, links,
 * long names and a process-wide limit on file size, and the tests then look at what is left on
 * disk. The write functions return an error code, where false means success, while one of the two
 * readers throws and the other reports in its result.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

#include "platform/errors.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

// A directory iterator gives entries in no specified order. Sorting them lets a test compare two
// listings, or a listing and a literal, with ==.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Looks for the marker anywhere in the name, so leftovers of any target file are found. Only the
// folder itself is listed, not its subfolders, which is why a test with two folders has to call
// this once for each.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : Names(folder)) {
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// stat follows symbolic links, so this is the number of the file a link leads to. Two hard links
// to one file give the same number. The struct starts zeroed, so a path that does not exist gives
// 0.
ino_t Inode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// The mask drops the file type and keeps the permission bits together with the set-ID and sticky
// bits: a regular file's 0100640 becomes 0640. A missing path gives 0.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}


// Files may grow to `bytes` and no further: a write past it fails with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an object of this class should live just around the
  // write under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // Going past the limit also raises SIGXFSZ, whose default action ends the process. It has to
    // be ignored before the limit is lowered, so that the write returns an error instead.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Starting from the saved values keeps the hard limit as it was. Only the soft one is lowered,
    // and a process may raise that again up to the hard limit without privileges.
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the old limit is back before the signal can be deadly again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }

 private:
  // Both the soft and the hard limit as they were before the constructor ran.
  rlimit m_saved{};
  // The earlier handler as std::signal returned it, which may also be the default action.
  void (*m_handler)(int) = nullptr;
};

TEST(AtomicWrite, ReplacesTheFileAndKeepsItsPermissions) {
  TempWorkDir dir;
  // Longer than the new text, so a write that failed to shorten the file would leave a visible
  // tail.
  WriteFile("f", "old contents that are longer");
  ::chmod("f", 0640);
  EXPECT_FALSE(platform::WriteFileAtomically("f", "new"));
  EXPECT_EQ(ReadFile("f"), "new");
  struct stat st {};
  ::stat("f", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The one entry is "f" itself, so no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, RefusesDirectoriesReadOnlyFilesAndMissingFolders) {
  TempWorkDir dir;
  std::filesystem::create_directory("d");
  WriteFile("ro", "keep");
  ::chmod("ro", 0444);
  EXPECT_EQ(platform::WriteFileAtomically("d", "x"), std::make_error_code(std::errc::is_a_directory));
  // Renaming over a file needs write permission on the folder, not on the file. The folder is
  // writable here, so the refusal has to come from looking at the file's own permissions.
  EXPECT_EQ(platform::WriteFileAtomically("ro", "x"), std::make_error_code(std::errc::permission_denied));
  // Asks only for some error. The table in the next test names the exact one.
  EXPECT_TRUE(platform::WriteFileAtomically("missing/f", "x"));
  EXPECT_EQ(ReadFile("ro"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(AtomicWrite, AFailureLeavesTheOldFileWholeAndNoTemporaryFile) {
  struct Row {
    const char* name;
    const char* path;
    std::function<void()> prepare;
    std::errc error;
  } rows[] = {
      {"the disk fills while writing", "f", [] {}, std::errc::file_too_large},
      {"a folder in the file's place", "d", [] { fs::create_directory("d"); }, std::errc::is_a_directory},
      {"a read-only file", "ro", [] { WriteFile("ro", "old"); ::chmod("ro", 0444); }, std::errc::permission_denied},
      {"a missing folder", "missing/f", [] {}, std::errc::no_such_file_or_directory},
  };
  // A hundred times the limit set below, so the write to "f" breaks off part of the way. The other
  // rows expect the error of their own obstacle, not the one about size.
  const std::string big(100000, 'x');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempWorkDir dir;
    WriteFile("f", "old");
    row.prepare();
    // Listed after prepare() has run, so that the folder or file it makes belongs to the expected
    // state.
    const std::vector<std::string> before = Names(dir.path());
    std::error_code failure;
    {
      // The inner block ends the limit before the expectations run, so nothing but the write under
      // test meets it.
      const FileSizeLimit limit(1000);
      failure = platform::WriteFileAtomically(row.path, big);
    }
    EXPECT_EQ(failure, std::make_error_code(row.error)) << failure.message();
    EXPECT_EQ(Names(dir.path()), before) << "nothing added, nothing removed";
    EXPECT_EQ(ReadFile("f"), "old");
    // True for "f" and "ro". The folder and the missing path have no old contents to compare.
    if (fs::is_regular_file(row.path)) {
      EXPECT_EQ(ReadFile(row.path), "old");
    }
  }
}

TEST(AtomicWrite, TemporaryFilesOfAWriterThatWasKilledAreRemoved) {
  TempWorkDir dir;
  WriteFile("s.ini", "old");
  // A writer killed between creating its temporary file and renaming it leaves an unlocked one.
  WriteFile("s.ini.tmp-Ab3xQ9", "half");
  // One that is locked is being written by another process right now.
  WriteFile("s.ini.tmp-LOCKED", "in flight");
  // A flock lock belongs to the open file description, not to the process. A second open of the
  // same file therefore meets the lock even from within this process, which lets the test play the
  // other writer. The descriptor must stay open until the write is over, since closing it drops
  // the lock.
  const int in_flight = ::open("s.ini.tmp-LOCKED", O_RDONLY);
  ASSERT_EQ(::flock(in_flight, LOCK_EX), 0);
  // Names that are not this file's temporary names.
  WriteFile("s.ini.tmp-toolong7", "mine");
  // Six characters follow the marker, as in a real temporary name, but the part before it belongs
  // to a different file.
  WriteFile("other.ini.tmp-abcdef", "other file's");
  // The name has the right form, as "folder" has six letters. Only its being a directory tells it
  // from a leftover.
  fs::create_directory("s.ini.tmp-folder");

  EXPECT_FALSE(platform::WriteFileAtomically("s.ini", "new"));
  ::close(in_flight);
  EXPECT_EQ(ReadFile("s.ini"), "new");
  // Of the names with the marker only the one ending in Ab3xQ9 is gone. Capitals sort before small
  // letters, hence LOCKED before folder.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"other.ini.tmp-abcdef", "s.ini", "s.ini.tmp-LOCKED",
                                                         "s.ini.tmp-folder", "s.ini.tmp-toolong7"}));
}

TEST(AtomicWrite, ALinkStaysALinkAndItsTargetIsReplaced) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link, what it names
    const char* written;
    // Where the chain of links ends, relative to the working directory. The new contents must
    // appear here.
    const char* target;
  } rows[] = {
      {"a link beside its target", {{"s.ini", "real/s.ini"}}, "s.ini", "real/s.ini"},
      {"a link to a link", {{"s.ini", "real/s.ini"}, {"front.ini", "s.ini"}}, "front.ini", "real/s.ini"},
      {"a link relative to its own folder", {{"real/up.ini", "../plain.ini"}}, "real/up.ini", "plain.ini"},
      {"a dangling link: its target is created", {{"s.ini", "real/new.ini"}}, "s.ini", "real/new.ini"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempWorkDir dir;
    fs::create_directory("real");
    WriteFile("real/s.ini", "old");
    WriteFile("plain.ini", "old");
    ::chmod("real/s.ini", 0604);
    // The link text is stored as given and resolved from the link's own folder: "../plain.ini"
    // inside "real" means plain.ini in the working directory.
    for (const auto& [link, names] : row.links) fs::create_symlink(names, link);
    // Asked before the write, because in the dangling row the write creates the target. That row
    // has no earlier mode to keep, and its mode is not compared.
    const bool existed = fs::exists(row.target);
    const mode_t mode = Mode(row.target);

    EXPECT_FALSE(platform::WriteFileAtomically(row.written, "new"));
    for (const auto& [link, names] : row.links) {
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link), names) << link;
    }
    EXPECT_EQ(ReadFile(row.target), "new");
    if (existed) {
      EXPECT_EQ(Mode(row.target), mode);
    }
    // Both folders are searched, since a temporary file could have been made beside the link or
    // beside its target.
    EXPECT_TRUE(Temporaries(".").empty());
    EXPECT_TRUE(Temporaries("real").empty());
  }
}

TEST(AtomicWrite, ALoopOfLinksIsAnError) {
  TempWorkDir dir;
  fs::create_symlink("b", "a");
  fs::create_symlink("a", "b");
  EXPECT_EQ(platform::WriteFileAtomically("a", "x"), std::make_error_code(std::errc::too_many_symbolic_link_levels));
  // The in-place fallback does not hide this error: neither way can resolve the loop.
  EXPECT_EQ(platform::ReplaceFile("a", "x"), std::make_error_code(std::errc::too_many_symbolic_link_levels));
  EXPECT_TRUE(fs::is_symlink("a"));
  EXPECT_TRUE(fs::is_symlink("b"));
}

TEST(InPlaceWrite, TruncatesAndWritesTheSameFile) {
  TempWorkDir dir;
  WriteFile("f", "old contents that are longer");
  ::chmod("f", 0640);
  // A second name for the same inode. It shows the new text only if the existing file was written,
  // not if a new file took the name "f".
  fs::create_hard_link("f", "second-name");
  const ino_t inode = Inode("f");
  EXPECT_FALSE(platform::WriteFileInPlace("f", "new"));
  EXPECT_EQ(ReadFile("f"), "new");
  EXPECT_EQ(ReadFile("second-name"), "new") << "the same file, not a new one";
  EXPECT_EQ(Inode("f"), inode);
  EXPECT_EQ(Mode("f"), 0640u);
}

TEST(InPlaceWrite, RefusesWhatTheAtomicWriteRefusesAndNeverCreates) {
  TempWorkDir dir;
  fs::create_directory("d");
  WriteFile("ro", "keep");
  ::chmod("ro", 0444);
  EXPECT_EQ(platform::WriteFileInPlace("d", "x"), std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(platform::WriteFileInPlace("ro", "x"), std::make_error_code(std::errc::permission_denied));
  // The atomic write creates a file that is absent, whereas this one needs it to exist.
  EXPECT_EQ(platform::WriteFileInPlace("absent", "x"), std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(ReadFile("ro"), "keep");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"d", "ro"}));
}

// A temporary name ("<name>.tmp-XXXXXX") longer than a folder entry may be: the file itself can be
// written, a temporary file beside it cannot — also for root.
TEST(ReplaceFile, ANameTooLongForATemporaryNameIsWrittenInPlace) {
  TempWorkDir dir;
  // With the 11 characters of ".tmp-XXXXXX" the name grows to 261, past the 255 that common file
  // systems allow, while 250 alone still fits.
  const std::string name(250, 'n');
  WriteFile(name, "old");
  const ino_t inode = Inode(name);
  EXPECT_EQ(platform::WriteFileAtomically(name, "new"), std::make_error_code(std::errc::filename_too_long));
  EXPECT_EQ(ReadFile(name), "old");

  EXPECT_FALSE(platform::ReplaceFile(name, "new"));
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(Inode(name), inode) << "written in place";

  const std::string absent(250, 'a');
  // The in-place attempt alone would report a missing file, so the error that comes back is the
  // one of the atomic attempt.
  EXPECT_EQ(platform::ReplaceFile(absent, "x"), std::make_error_code(std::errc::filename_too_long))
      << "a file that is not there is not created in place";
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
}

TEST(ReplaceFile, AWritableFileInAFolderWithoutWritePermissionIsWrittenInPlace) {
  TempWorkDir dir;
  // Root passes permission checks whatever the mode bits say, so the refusals below can be seen
  // only as an ordinary user. The test stops if the switch did not work.
  testing_support::AsOrdinaryUser user(dir.path());
  ASSERT_TRUE(user.ok());
  fs::create_directory("locked");
  WriteFile("locked/s.ini", "old");
  WriteFile("locked/ro.ini", "keep");
  ::chmod("locked/ro.ini", 0444);
  ::chmod("locked", 0555);
  const ino_t inode = Inode("locked/s.ini");

  // A temporary file needs write permission on the folder, which 0555 withholds. Overwriting the
  // existing file needs only the file's own permission, so the next call succeeds.
  EXPECT_EQ(platform::WriteFileAtomically("locked/s.ini", "new"), std::make_error_code(std::errc::permission_denied));
  EXPECT_FALSE(platform::ReplaceFile("locked/s.ini", "new"));
  EXPECT_EQ(ReadFile("locked/s.ini"), "new");
  EXPECT_EQ(Inode("locked/s.ini"), inode);

  // Neither way is open here: the folder takes no new entry and the file itself is read-only.
  EXPECT_EQ(platform::ReplaceFile("locked/ro.ini", "x"), std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(ReadFile("locked/ro.ini"), "keep");
  EXPECT_EQ(platform::ReplaceFile("locked/new.ini", "x"), std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(Names("locked"), (std::vector<std::string>{"ro.ini", "s.ini"}));
}

TEST(ReplaceFile, OtherwiseReplacesAtomically) {
  TempWorkDir dir;
  WriteFile("s.ini", "old");
  const ino_t inode = Inode("s.ini");
  // Keeps the old inode in use after the replacement. Its number therefore cannot be given to the
  // new file, which makes the comparison of inodes below meaningful.
  fs::create_hard_link("s.ini", "old-name");
  EXPECT_FALSE(platform::ReplaceFile("s.ini", "new"));
  EXPECT_EQ(ReadFile("s.ini"), "new");
  EXPECT_EQ(ReadFile("old-name"), "old") << "a new file took the name";
  EXPECT_NE(Inode("s.ini"), inode);
  EXPECT_FALSE(platform::ReplaceFile("created.ini", "x"));
  EXPECT_EQ(ReadFile("created.ini"), "x");
}

TEST(ReadWholeFile, NamesTheFileInItsErrors) {
  TempWorkDir dir;
  std::filesystem::create_directory("d");
  try {
    platform::ReadWholeFile("absent.ebt");
    FAIL();
  } catch (const platform::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file 'absent.ebt': No such file or directory");
  }
  try {
    platform::ReadWholeFile("d");
    FAIL();
  } catch (const platform::IoError& e) {
    // A directory can be opened for reading and fails only at the read, hence "read" here and
    // "open" in the message above.
    EXPECT_EQ(std::string(e.what()), "Cannot read file 'd': Is a directory");
  }
  // The length is given because a plain literal would end at the NUL. The reader must return the
  // bytes behind it too.
  WriteFile("f", std::string("a\0b", 3));
  EXPECT_EQ(platform::ReadWholeFile("f"), std::string("a\0b", 3));
}

TEST(TryReadWholeFile, TellsMissingFromUnreadableWithoutThrowing) {
  struct Row {
    const char* name;
    const char* path;
    // Whether the open succeeded, apart from whether the read did. A folder gives true together
    // with an error, a missing file false.
    bool opened;
    std::error_code error;
    std::string bytes;
  } rows[] = {
      {"a file", "f", true, {}, std::string("a\0b", 3)},
      {"an empty file", "empty", true, {}, ""},
      {"nothing there", "absent", false, std::make_error_code(std::errc::no_such_file_or_directory), ""},
      {"below a file", "f/below", false, std::make_error_code(std::errc::not_a_directory), ""},
      {"a folder", "d", true, std::make_error_code(std::errc::is_a_directory), ""},
  };
  TempWorkDir dir;
  WriteFile("f", std::string("a\0b", 3));
  WriteFile("empty", "");
  fs::create_directory("d");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::FileRead read;
    EXPECT_NO_THROW(read = platform::TryReadWholeFile(row.path));
    EXPECT_EQ(read.opened, row.opened);
    EXPECT_EQ(read.error, row.error) << read.error.message();
    EXPECT_EQ(read.bytes, row.bytes);
  }
}

TEST(TryReadWholeFile, AFileWithoutReadPermissionIsUnreadable) {
  TempWorkDir dir;
  testing_support::AsOrdinaryUser user(dir.path());
  ASSERT_TRUE(user.ok());
  WriteFile("secret", "x");
  ::chmod("secret", 0200);
  // Mode 0200 allows writing only, so it is the open that fails, unlike for a folder.
  const platform::FileRead read = platform::TryReadWholeFile("secret");
  EXPECT_FALSE(read.opened);
  EXPECT_EQ(read.error, std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(read.bytes, "");
}

}  // namespace
