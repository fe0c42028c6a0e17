// The replacing writer through its table of file-system calls: the order that
// keeps a file whole across a power cut, and every failing step keeping the
// old file and saying which step failed on which name.
#include "machine/file_io.h"
#include "tests/machine/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each call is logged and passed on to the system's own, unless it is the
// one `fail` names: that one fails with `fail_errno` and does nothing.
struct Recorder {
    // The table that was in force before the test. The recording entries forward to it and
    // TearDown puts it back.
    FileWriteCalls system;
    std::vector<std::string> log;
    // Compared with the whole log text, arguments included: "write" fails each write, while a
    // create has to be named together with its path.
    std::string fail;
    int fail_errno = 0;
    // Tells the folder's flush and close from the file's, since both arrive as a bare descriptor.
    // It is -1 while no folder is open.
    int folder_fd = -1;
    size_t write_limit = 0; // most bytes one write takes; 0 for all
};
Recorder recorder;

// The call is logged before it is compared, so a failed call shows in the log too. errno is set
// last, just before the caller returns its -1.
bool logged_and_failed(const std::string& call) {
    recorder.log.push_back(call);
    if (call != recorder.fail) return false;
    errno = recorder.fail_errno;
    return true;
}

std::string fd_kind(int fd) {
    return fd == recorder.folder_fd ? " folder" : " file";
}

// The entries fill FileWriteCalls by position, so their order has to follow its members. The
// lambdas capture nothing and keep their state in the global recorder.
const FileWriteCalls recording = {
    [](const char* path) {
        return logged_and_failed("create " + std::string(path)) ? -1 : recorder.system.create(path);
    },
    [](int fd, const void* data, size_t size) -> long {
        if (logged_and_failed("write")) return -1;
        // Passing on a smaller size makes a genuine short write: the return value is below what
        // the caller asked for, and the caller has to come back for the rest.
        if (recorder.write_limit != 0 && size > recorder.write_limit) size = recorder.write_limit;
        return recorder.system.write(fd, data, size);
    },
    [](int fd) {
        return logged_and_failed("flush" + fd_kind(fd)) ? -1 : recorder.system.flush(fd);
    },
    [](int fd) {
        // Logged while folder_fd still holds the number, because fd_kind compares against it. It
        // is cleared after the close, as the system may give the same number to the next file
        // opened.
        const bool failed = logged_and_failed("close" + fd_kind(fd));
        const int closed = recorder.system.close(fd); // the descriptor goes either way
        if (fd == recorder.folder_fd) recorder.folder_fd = -1;
        return failed ? -1 : closed;
    },
    [](const char* from, const char* to) {
        return logged_and_failed("rename " + std::string(from) + " " + to)
                   ? -1
                   : recorder.system.rename(from, to);
    },
    [](const char* path) {
        return logged_and_failed("remove " + std::string(path)) ? -1 : recorder.system.remove(path);
    },
    [](const char* path) {
        if (logged_and_failed("open folder " + std::string(path))) return -1;
        recorder.folder_fd = recorder.system.open_folder(path);
        return recorder.folder_fd;
    },
};

class FileWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: the fresh Recorder would wipe a table saved earlier, and saving after
        // the swap would make each recording entry forward to itself without end.
        recorder = Recorder{};
        recorder.system = file_write_calls;
        file_write_calls = recording;
    }
    void TearDown() override { file_write_calls = recorder.system; }
    TempDir dir;
};

// The two differ in length and in fill, so a truncated, mixed or partly overwritten file equals
// neither.
const Bytes OLD(300, 0x0D);
const Bytes NEW(10000, 0xA5);

TEST_F(FileWrite, DataReachesStorageBeforeTheRenameAndTheFolderEntryAfter) {
    const std::string absolute = (dir.path() / "saves" / "abs.sram").string();
    // The folder is what stands before the last slash, or "." for a bare name, whose entry lies in
    // the current directory.
    const struct {
        std::string path;
        std::string folder;
    } cases[] = {
        {"saves/game.st0", "saves"},
        {"tolvern.cfg", "."},
        {absolute, (dir.path() / "saves").string()},
    };
    recorder.write_limit = 4096; // short writes are taken up where they stopped
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        recorder.log.clear();
        write_file(c.path, OLD);
        ASSERT_EQ(file_write_replace(c.path.c_str(), NEW.data(), NEW.size()), 1)
            << file_write_fault();
        const std::string temp = c.path + ".tmp";
        // With the limit of 4096, the 10000 bytes go out as 4096, 4096 and 1808, hence three
        // writes. The folder is flushed last because the rename changes its entry, not the file's
        // data.
        const std::vector<std::string> expected = {
            "create " + temp,
            "write",
            "write",
            "write",
            "flush file",
            "close file",
            "rename " + temp + " " + c.path,
            "open folder " + c.folder,
            "flush folder",
            "close folder",
        };
        EXPECT_EQ(recorder.log, expected);
        EXPECT_EQ(read_file(c.path), NEW);
        EXPECT_FALSE(fs::exists(temp));
    }
}

TEST_F(FileWrite, AFailingStepKeepsTheOldFileWholeAndSaysWhichAndWhy) {
    const struct {
        const char* fail;
        int error;
        const char* said;
    } cases[] = {
        {"create saves/game.st0.tmp", EACCES, "saves/game.st0.tmp cannot be created: "},
        {"write", ENOSPC, "saves/game.st0.tmp cannot be written: "},
        {"flush file", EIO, "saves/game.st0.tmp cannot be flushed to storage: "},
        {"close file", EIO, "saves/game.st0.tmp cannot be closed: "},
        {"rename saves/game.st0.tmp saves/game.st0", EXDEV,
         "saves/game.st0.tmp cannot be renamed over the old file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        write_file("saves/game.st0", OLD);
        recorder.fail = c.fail;
        recorder.fail_errno = c.error;
        // Two neighbouring cases both use EIO, so a value left from the one before could otherwise
        // pass for this one's.
        errno = 0;
        EXPECT_EQ(file_write_replace("saves/game.st0", NEW.data(), NEW.size()), 0);
        EXPECT_EQ(errno, c.error) << "the reason stays in errno for the caller";
        EXPECT_EQ(file_write_fault(), std::string(c.said) + std::strerror(c.error));
        EXPECT_EQ(read_file("saves/game.st0"), OLD);
        // Except where the create itself failed, the temporary file did exist by then, so this
        // checks that the writer removed it.
        EXPECT_FALSE(fs::exists("saves/game.st0.tmp"));
    }
}

TEST_F(FileWrite, AFolderEntryThatCannotReachStorageIsReported) {
    const struct {
        const char* fail;
        int error;
        // 0 even though the new file is already in place: the caller learns that the rename may
        // not outlast a power cut. EINVAL from the folder flush still counts as success.
        int result;
        const char* said;
    } cases[] = {
        {"flush folder", EIO, 0,
         "the new file is in place, but its folder saves cannot be flushed to storage: "},
        {"open folder saves", EACCES, 0,
         "the new file is in place, but its folder saves cannot be opened to flush it: "},
        // File systems without folder entries to flush refuse the call itself.
        {"flush folder", EINVAL, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + " " + std::strerror(c.error));
        write_file("saves/game.st0", OLD);
        recorder.fail = c.fail;
        recorder.fail_errno = c.error;
        EXPECT_EQ(file_write_replace("saves/game.st0", NEW.data(), NEW.size()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(file_write_fault(), std::string(c.said) + std::strerror(c.error));
        }
        // The folder is opened after the rename, so the new content is there whichever result was
        // returned.
        EXPECT_EQ(read_file("saves/game.st0"), NEW);
    }
}

TEST_F(FileWrite, WhatIsInTheWayIsNamed) {
    // The system's own calls go back in, so the errors below come from real directories in the
    // way.
    file_write_calls = recorder.system;
    fs::create_directory("saves/game.st0.tmp"); // the temporary name
    write_file("saves/game.st0.tmp/keep", OLD);
    EXPECT_EQ(file_write_replace("saves/game.st0", NEW.data(), NEW.size()), 0);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_STREQ(file_write_fault(), "saves/game.st0.tmp cannot be created: Is a directory");
    // With the first obstacle gone, the second attempt gets past the create and fails at the
    // rename.
    fs::remove_all("saves/game.st0.tmp");
    fs::create_directory("saves/game.st0"); // the final name
    write_file("saves/game.st0/keep", OLD);
    EXPECT_EQ(file_write_replace("saves/game.st0", NEW.data(), NEW.size()), 0);
    // rfind with position 0 matches at the start alone, which makes this a prefix test. The
    // system's reason after it is left open.
    EXPECT_EQ(std::string(file_write_fault())
                  .rfind("saves/game.st0.tmp cannot be renamed over the old file: ", 0),
              0u)
        << file_write_fault();
    EXPECT_FALSE(fs::exists("saves/game.st0.tmp"));
    EXPECT_EQ(read_file("saves/game.st0/keep"), OLD);
}

// A FIFO, a link to a device or a link to another file where the temporary
// file goes: refused at once (a FIFO would wait for a reader for ever), the
// old file and what the link points at untouched, the thing left in place.
TEST_F(FileWrite, SomethingOtherThanAFileAtTheTemporaryNameIsRefusedAtOnce) {
    file_write_calls = recorder.system;
    write_file("outside", OLD);
    const struct {
        const char* name;
        // Returns void because ASSERT_EQ needs that. A failed assertion leaves the lambda, not the
        // test.
        void (*make)();
    } cases[] = {
        {"a FIFO", [] { ASSERT_EQ(mkfifo("saves/game.st0.tmp", 0600), 0); }},
        {"a link to a device", [] { fs::create_symlink("/dev/null", "saves/game.st0.tmp"); }},
        {"a link to a file", [] { fs::create_symlink(fs::absolute("outside"), "saves/game.st0.tmp"); }},
        {"a dangling link", [] { fs::create_symlink(fs::absolute("nowhere"), "saves/game.st0.tmp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("saves/game.st0", OLD);
        c.make();
        EXPECT_EQ(file_write_replace("saves/game.st0", NEW.data(), NEW.size()), 0);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_STREQ(file_write_fault(), "saves/game.st0.tmp is in the way: it is not a regular file: File exists");
        EXPECT_EQ(read_file("saves/game.st0"), OLD);
        EXPECT_EQ(read_file("outside"), OLD);
        // Creating through the dangling link would have made its target.
        EXPECT_FALSE(fs::exists("nowhere"));
        // is_symlink looks at the link itself, where exists would follow it and report a dangling
        // one as absent.
        EXPECT_TRUE(fs::is_symlink("saves/game.st0.tmp") || fs::is_fifo("saves/game.st0.tmp"));
        // Removes the link and not its target, and frees the name: the next make() fails if
        // something is already there.
        fs::remove("saves/game.st0.tmp");
    }
}

} // namespace
