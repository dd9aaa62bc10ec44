// SPDX-License-Identifier: GPL-3.0-or-later
// What a save does to what its target names: files, links, nodes that are no files, long
// names and names that are no UTF-8; and a write that the system cuts short.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "failure.h"
#include "qt_print.h"
#include "unix_socket.h"

#include "files/file_name.h"
#include "files/saving.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// What a target holds before a save, and what NewDocument holds once saved. Both are 5 bytes long,
// so a file's size can't tell a replaced file from an untouched one; the tests compare the bytes.
const std::string kOld = "old\r\n";
const std::string kNew = "new\r\n";

document::Document NewDocument() {
    return DocumentOf({"new"});
}

// A failed ASSERT returns from this function alone, so the test goes on after it, with the failure
// recorded. Mode "wb" empties a file that is already there.
void Write(const fs::path& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Gives an empty string for an empty file and also for one that can't be opened, so a caller can't
// tell the two apart.
std::string Read(const fs::path& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        // fread returns 0 at the end of the file or on an error, and both end the loop. The last
        // piece is usually shorter than the buffer, so its count is used; NUL bytes are kept too.
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file)) {
            bytes.append(buffer, read);
        }
        std::fclose(file);
    }
    return bytes;
}

// The target is stored as it is given and need not exist. A relative one is resolved from the
// folder the link is in, not from the working directory.
void Link(const std::string& target, const fs::path& link) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// Every node in a folder and below by its name's bytes: its type and what it holds (a file's
// bytes, a link's target, a device's number).
using Snapshot = std::map<std::string, std::string>;

// Times, permissions and inode numbers are left out, so a file replaced by one with the same bytes
// compares equal. The iterator doesn't go into linked folders by default; such a link is recorded
// as a link. The map sorts by name, so the order in which the folder is read doesn't matter.
Snapshot SnapshotOf(const fs::path& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        struct stat status {};
        // lstat looks at the link itself. stat would follow it and fail on the dangling and
        // looping links that some cases set up.
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        std::string what;
        if (S_ISREG(status.st_mode)) {
            // Contents are read only once the node is known to be a regular file: opening a FIFO
            // for reading would block until something opened it for writing.
            what = "file " + Read(path);
        } else if (S_ISLNK(status.st_mode)) {
            what = "link " + fs::read_symlink(path).native();
        } else if (S_ISDIR(status.st_mode)) {
            what = "folder";
        } else {
            // S_IFMT keeps the type bits and drops the permissions.
            what = "node " + std::to_string(status.st_mode & S_IFMT) + " " +
                   std::to_string(status.st_rdev);
        }
        // Keys are relative to the folder, such as "subs/film.srt", so that a case's target file
        // can be looked up by the same text.
        snapshot[path.lexically_relative(folder).native()] = what;
    }
    return snapshot;
}

// The end of a pipe that this process writes to, like a standard output that is piped.
int Pipe() {
    // Made on the first call and shared by later ones. Neither end is closed, so the /proc/self/fd
    // link made from the number stays valid during the save.
    static const int end = [] {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        return ends[1];
    }();
    return end;
}

TEST(WriteTextFile, ReplacesOnlyARegularFileThatTheTargetNamesOrLinksTo) {
    // 251 letters and the 4 bytes of ".srt" make 255. A temporary name formed by adding to this
    // one would be too long, so the save must not need that.
    const std::string longName = std::string(251, 'a') + ".srt"; // 255 bytes, the most
    const struct {
        const char* name;
        // Returns void because the ASSERT macros used in some of these functions need it.
        std::function<void(const fs::path& folder)> setUp;
        std::string target;
        // No value means that the save must succeed.
        std::optional<Failure> failure;
        std::string written; // the file that holds the new text afterwards, or none
    } cases[] = {
        {"a regular file", [](const fs::path& f) { Write(f / "film.srt", kOld); }, "film.srt",
         std::nullopt, "film.srt"},
        {"a new file", [](const fs::path&) {}, "film.srt", std::nullopt, "film.srt"},
        {"a link to a regular file, which is replaced while the link stays",
         [](const fs::path& f) {
             fs::create_directory(f / "subs");
             Write(f / "subs/film.srt", kOld);
             Link("subs/film.srt", f / "link.srt");
         },
         "link.srt", std::nullopt, "subs/film.srt"},
        {"a chain of links, one relative to a link in another folder",
         [](const fs::path& f) {
             fs::create_directory(f / "subs");
             Write(f / "film.srt", kOld);
             // Resolved from "subs", this is the film.srt beside outer.srt. Resolved from the
             // folder of the first link, it would point outside the test's folder.
             Link("../film.srt", f / "subs/inner.srt");
             Link("subs/inner.srt", f / "outer.srt");
         },
         "outer.srt", std::nullopt, "film.srt"},
        {"a dangling link whose target's folder exists: created through",
         [](const fs::path& f) {
             fs::create_directory(f / "subs");
             Link("subs/new.srt", f / "link.srt");
         },
         "link.srt", std::nullopt, "subs/new.srt"},
        {"a dangling link whose target's folder does not exist",
         [](const fs::path& f) { Link("gone/new.srt", f / "link.srt"); }, "link.srt",
         SystemFailure(ENOENT), ""},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "fifo").c_str(), 0666), 0); },
         "fifo", Failure{FileErrorKind::NotRegularFile}, ""},
        {"a link to a FIFO",
         [](const fs::path& f) {
             ASSERT_EQ(mkfifo((f / "fifo").c_str(), 0666), 0);
             Link("fifo", f / "link.srt");
         },
         "link.srt", Failure{FileErrorKind::NotRegularFile}, ""},
        {"a link that the system resolves itself, to a pipe",
         [](const fs::path& f) { Link("/proc/self/fd/" + std::to_string(Pipe()), f / "out.srt"); },
         "out.srt", Failure{FileErrorKind::NotRegularFile}, ""},
        {"a socket", [](const fs::path& f) { MakeSocket(f / "socket"); }, "socket",
         Failure{FileErrorKind::NotRegularFile}, ""},
        {"a loop of two links",
         [](const fs::path& f) {
             // The first link dangles until the second is made; from then on a.srt leads to b.srt
             // and back again.
             Link("b.srt", f / "a.srt");
             Link("a.srt", f / "b.srt");
         },
         "a.srt", SystemFailure(ELOOP), ""},
        {"a link to itself", [](const fs::path& f) { Link("self.srt", f / "self.srt"); },
         "self.srt", SystemFailure(ELOOP), ""},
        {"a folder", [](const fs::path& f) { fs::create_directory(f / "film.srt"); }, "film.srt",
         SystemFailure(EISDIR), ""},
        {"a file in a folder that does not exist", [](const fs::path&) {}, "gone/film.srt",
         SystemFailure(ENOENT), ""},
        {"a file below a file", [](const fs::path& f) { Write(f / "film.srt", kOld); },
         "film.srt/x.srt", SystemFailure(ENOTDIR), ""},
        {"an existing name of 255 bytes",
         [&longName](const fs::path& f) { Write(f / longName, kOld); }, longName, std::nullopt,
         longName},
        {"a new name of 255 bytes", [](const fs::path&) {}, longName, std::nullopt, longName},
        {"a name of 256 bytes", [](const fs::path&) {}, 'b' + longName, SystemFailure(ENAMETOOLONG),
         ""},
        {"an existing name that is no UTF-8",
         [](const fs::path& f) { Write(f / "caf\xE9.srt", kOld); }, "caf\xE9.srt", std::nullopt,
         "caf\xE9.srt"},
        {"a new name that is no UTF-8", [](const fs::path&) {}, "out\xE9\xFF.srt", std::nullopt,
         "out\xE9\xFF.srt"},
    };
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        const fs::path folder = QFile::encodeName(dir.path()).toStdString();
        c.setUp(folder);
        // Taken after the set-up and before the save, so that any later difference is the save's
        // doing.
        Snapshot expected = SnapshotOf(folder);
        // A refused save has no written file and must leave the snapshot unchanged. A successful
        // one changes or adds this single entry; for a link that is the file it leads to, while
        // the link's own entry stays.
        if (!c.written.empty()) {
            expected[c.written] = "file " + kNew;
        }
        // Goes through the raw bytes because some names are no UTF-8: QString::fromStdString would
        // put a replacement character for a byte such as E9 and so name another file.
        const QString target =
            NameFromBytes(QByteArray::fromStdString((folder / c.target).native()));
        EXPECT_EQ(FailureOf(WriteTextFile(NewDocument(), target)), c.failure) << c.name;
        // Nothing else is touched, and no temporary file is left behind.
        EXPECT_EQ(SnapshotOf(folder), expected) << c.name;
    }
}

TEST(WriteTextFile, RefusesADeviceNodeAndLeavesItAsItWas) {
    const QTemporaryDir dir;
    const fs::path node = QFile::encodeName(dir.filePath(QStringLiteral("null"))).toStdString();
    // The number of /dev/null, made here: the system's own is never a test's target.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "this user may not make device nodes (" << std::strerror(errno) << ")";
    }
    const fs::path link = node.parent_path() / "link.srt";
    Link("null", link);
    // Holds the node's type and device number as well as the link, so a node replaced by a regular
    // file would show.
    const Snapshot before = SnapshotOf(node.parent_path());
    for (const fs::path& target : {node, link}) {
        EXPECT_EQ(FailureOf(WriteTextFile(NewDocument(), QString::fromStdString(target))),
                  Failure{FileErrorKind::NotRegularFile})
            << target;
    }
    EXPECT_EQ(SnapshotOf(node.parent_path()), before);
}

// The save's own write step, standing in for a disk that fills up or fails.
TEST(WriteTextFile, TellsWhyAWriteWasCutShortAndLeavesTheTargetAsItWas) {
    // A line per 4 KiB, so that the save writes more than once.
    std::vector<std::string> lines(600, std::string(4094, 'x'));
    const auto document = DocumentOf(lines);
    // The bytes a full save must give: each line is 4094 letters and CR LF, 4096 bytes, so 600
    // lines make 2457600.
    std::string whole;
    for (const std::string& line : lines) {
        whole += line + "\r\n";
    }
    // Half of the first write is taken; then what follows.
    const auto cutShortThen = [](std::function<ssize_t(int, const char*, std::size_t)> next) {
        // Each step built here has its own count and its own copy of next, so one case's calls
        // don't count in another.
        return [next, calls = 0](int handle, const char* data, std::size_t size) mutable {
            // The first call really writes half and returns that count: of 8192 bytes offered,
            // 4096 are taken. The save must then offer the rest from there. Every later call goes
            // to next, not just the second.
            return ++calls == 1 ? SystemWrite(handle, data, size / 2) : next(handle, data, size);
        };
    };
    const auto failing = [](int code) {
        return [code](int, const char*, std::size_t) -> ssize_t {
            // Reports failure as write(2) does, by errno and -1, with no bytes taken.
            errno = code;
            return -1;
        };
    };
    const struct {
        const char* name;
        WriteStep write;
        std::optional<Failure> failure;
    } cases[] = {
        {"cut short, then the disk is full", cutShortThen(failing(ENOSPC)), SystemFailure(ENOSPC)},
        {"cut short, then the quota is full", cutShortThen(failing(EDQUOT)), SystemFailure(EDQUOT)},
        {"cut short, then nothing taken and no reason given",
         cutShortThen([](int, const char*, std::size_t) -> ssize_t { return 0; }),
         Failure{FileErrorKind::ShortWrite}},
        {"cut short, then the rest taken", cutShortThen(SystemWrite), std::nullopt},
        {"interrupted, then taken",
         [calls = 0](int handle, const char* data, std::size_t size) mutable -> ssize_t {
             // The second call takes nothing, so the save must offer the same bytes again;
             // skipping them would leave a gap in the result.
             if (++calls == 2) {
                 errno = EINTR;
                 return -1;
             }
             return SystemWrite(handle, data, size);
         },
         std::nullopt},
        {"a failing disk", failing(EIO), SystemFailure(EIO)},
    };
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        const fs::path folder = QFile::encodeName(dir.path()).toStdString();
        Write(folder / "film.srt", kOld);
        const QString target = dir.filePath(QStringLiteral("film.srt"));
        // The null pointer means that there is no loaded file whose stamp the target is compared
        // with.
        EXPECT_EQ(FailureOf(WriteTextFile(document, target, nullptr, c.write)), c.failure)
            << c.name;
        // The folder must hold this one entry: the old bytes after a failure, the whole text after
        // a success. A partly written temporary file would show as a second entry, and a repeated
        // or lost piece as different bytes.
        const Snapshot expected{{"film.srt", "file " + (c.failure ? kOld : whole)}};
        EXPECT_EQ(SnapshotOf(folder), expected) << c.name;
    }
}

} // namespace
} // namespace files
