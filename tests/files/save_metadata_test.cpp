// SPDX-License-Identifier: GPL-3.0-or-later
// What a save keeps of the file it replaces besides its text (owner, group, mode, extended
// attributes and ACLs), and what it refuses a user with no privileges.
#include <acl/libacl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "failure.h"
#include "qt_print.h"
#include "unprivileged.h"

#include "files/loading.h"
#include "files/saving.h"

namespace files {
namespace {

// Gives files an owner, a mode, attributes or an ACL, saves over them and compares what is left,
// then tries saves and reads that permissions or a read-only mount forbid. The helpers set and
// inspect files by system calls, libacl and Qt, apart from the code under test. Where root would
// not be held by permissions, the work runs through RunUnprivileged, and the mount is made within
// RunInChild; both hand back the failure for the test to compare. Tests whose setup the user or
// the file system does not allow are skipped.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a text that no test writes, so the comparison fails and
    // shows why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

struct stat StatusOf(const QString& path) {
    // Zeroed, so that the fields have defined values even when stat fails.
    struct stat status {};
    EXPECT_EQ(stat(Native(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// The access ACL in its short text form, or "none" for a file with only its mode.
std::string AclText(const QString& path) {
    // A size of zero merely asks whether the attribute exists. acl_get_file could not tell, as it
    // makes up an ACL from the mode for a file that has none.
    if (getxattr(Native(path).constData(), "system.posix_acl_access", nullptr, 0) < 0) {
        return "none";
    }
    acl_t acl = acl_get_file(Native(path).constData(), ACL_TYPE_ACCESS);
    if (!acl) {
        return "unreadable";
    }
    // Numeric IDs keep the text the same on all systems, whatever name user 65534 has there. The
    // text is libacl's own allocation, so it is copied into a string before acl_free.
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    std::string result = text ? text : "unprintable";
    acl_free(text);
    acl_free(acl);
    return result;
}

bool SetAcl(const QString& path, acl_type_t type, const char* text) {
    acl_t acl = acl_from_text(text);
    // A text that does not parse gives a null ACL, which is not passed on to acl_set_file.
    const bool set = acl && acl_set_file(Native(path).constData(), type, acl) == 0;
    acl_free(acl);
    return set;
}

TEST(WriteTextFile, KeepsTheModeAndWhereAllowedTheOwnerAndGroup) {
    QTemporaryDir dir;
    const QString target = WriteFile(dir.filePath(QStringLiteral("Film.srt")), "old\r\n");
    ASSERT_EQ(chmod(Native(target).constData(), 02640), 0);
    if (IsRoot()) {
        // On Linux a change of owner takes the set-group-ID bit from a file its group may execute.
        // With 02640 it may not, so the mode set above stays.
        ASSERT_EQ(chown(Native(target).constData(), 4321, 8765), 0);
    }
    EXPECT_EQ(FailureOf(WriteTextFile(DocumentOf({"new"}), target)), std::nullopt);
    const struct stat status = StatusOf(target);
    // The mask drops the file's type and keeps the permissions with the set-user-ID, set-group-ID
    // and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 02640u);
    if (IsRoot()) {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 8765u);
    }
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

// root:staff 0664 saved by a member of staff: the owner cannot stay, the group can.
TEST(WriteTextFile, AMemberOfTheFilesGroupKeepsTheGroupThoughNotTheOwner) {
    if (!IsRoot()) {
        GTEST_SKIP() << "needs root, to make a file of another owner and a member of its group";
    }
    constexpr gid_t kStaff = 4242;
    QTemporaryDir dir;
    // QTemporaryDir gives access to its owner alone, so without this the unprivileged user could
    // not even reach the file.
    ASSERT_EQ(chown(Native(dir.path()).constData(), kNobody, kNoGroup), 0);
    const QString target = WriteFile(dir.filePath(QStringLiteral("Film.srt")), "old\r\n");
    ASSERT_EQ(chown(Native(target).constData(), 0, kStaff), 0);
    ASSERT_EQ(chmod(Native(target).constData(), 02664), 0);

    const auto failure = RunUnprivileged(
        [&target] { return FailureOf(WriteTextFile(DocumentOf({"new"}), target)); }, {kStaff});
    EXPECT_EQ(failure, std::nullopt);
    const struct stat status = StatusOf(target);
    // The new owner shows that the file was replaced: writing into the old one would have left it
    // to root.
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kStaff);
    EXPECT_EQ(status.st_mode & 07777, 02664u); // the set-group-ID bit too, set again
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

TEST(WriteTextFile, KeepsExtendedAttributesAndTheAccessAclAndAddsNone) {
    QTemporaryDir dir;
    const QString target = WriteFile(dir.filePath(QStringLiteral("Film.srt")), "old\r\n");
    const QByteArray path = Native(target);
    // The size of 6 stores "tester" without its terminating NUL.
    if (setxattr(path.constData(), "user.varnoli.origin", "tester", 6, 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no user attributes ("
                     << std::strerror(errno) << ")";
    }
    // user:tester:rw and group::r--: one user may write, the group may not.
    ASSERT_TRUE(SetAcl(target, ACL_TYPE_ACCESS, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---"));
    const std::string acl = AclText(target);
    ASSERT_EQ(acl, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
    // With an ACL, the group bits of the mode show the mask. Here they are rw although the group
    // itself may only read, so a save that kept the mode but lost the ACL would let the group
    // write.
    const mode_t mode = StatusOf(target).st_mode;

    EXPECT_EQ(FailureOf(WriteTextFile(DocumentOf({"new"}), target)), std::nullopt);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    EXPECT_EQ(AclText(target), acl);
    EXPECT_EQ(StatusOf(target).st_mode, mode);
    // Zeroed and longer than the value, so that the six bytes read end in a NUL for the
    // comparison.
    char value[16] = {};
    EXPECT_EQ(getxattr(path.constData(), "user.varnoli.origin", value, sizeof value), 6);
    EXPECT_STREQ(value, "tester");

    // A folder's default ACL would give a new file an ACL that the replaced one lacked.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    ASSERT_TRUE(SetAcl(dir.filePath(QStringLiteral("shared")), ACL_TYPE_DEFAULT,
                       "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::---"));
    const QString plain = WriteFile(dir.filePath(QStringLiteral("shared/Plain.srt")), "old\r\n");
    // The file took an ACL from its folder when it was made; without it, it is the plain file that
    // this part needs.
    ASSERT_EQ(removexattr(Native(plain).constData(), "system.posix_acl_access"), 0);
    // Follows the removal, because on a file with an ACL chmod would set the mask in place of the
    // group's own permissions.
    ASSERT_EQ(chmod(Native(plain).constData(), 0640), 0);
    EXPECT_EQ(FailureOf(WriteTextFile(DocumentOf({"new"}), plain)), std::nullopt);
    EXPECT_EQ(AclText(plain), "none");
    EXPECT_EQ(StatusOf(plain).st_mode & 07777, 0640u);
}

// Run as a user with no privileges (nobody, where the tests run as root), for whom the
// permissions hold.
TEST(WriteTextFile, RefusesWhatTheUserMayNotWriteAndLeavesItAsItWas) {
    const struct {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool save; // or read
        // No value means that the save or read succeeds. In the first case the folder is writable,
        // so the system would allow replacing the file; the refusal has to come from looking at
        // the file's own mode.
        std::optional<Failure> failure;
    } cases[] = {
        {"a read-only file of one's own", 0700, 0444, true, Failure{FileErrorKind::ReadOnlyFile}},
        {"a writable file in a folder one may not write to", 0500, 0666, true,
         SystemFailure(EACCES)},
        {"a writable file in a folder one may write to", 0700, 0600, true, std::nullopt},
        {"a file one may not read", 0700, 0200, false, SystemFailure(EACCES)},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("subs"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("subs")));
        const QString target = WriteFile(folder + QStringLiteral("/Film.srt"), "old\r\n");
        // The temporary folder is root's own where the tests run as root.
        ASSERT_EQ(chmod(Native(dir.path()).constData(), 0755), 0);
        for (const QString& path : {folder, target}) {
            // The -1 leaves the group as it is.
            ASSERT_EQ(chown(Native(path).constData(), UnprivilegedUser(), -1), 0);
        }
        ASSERT_EQ(chmod(Native(target).constData(), c.fileMode), 0);
        ASSERT_EQ(chmod(Native(folder).constData(), c.folderMode), 0);

        // The lambda runs as the unprivileged user, for whom the modes set above count; root would
        // pass them.
        const auto failure = RunUnprivileged([&] {
            return c.save ? FailureOf(WriteTextFile(DocumentOf({"new"}), target))
                          : FailureOf(ReadTextFile(target));
        });
        EXPECT_EQ(failure, c.failure) << c.name;
        // Access is given back before the checks: a file of mode 0200 could not be read by its
        // owner, nor could a folder of mode 0500 be emptied when the temporary folder is removed.
        ASSERT_EQ(chmod(Native(folder).constData(), 0700), 0);
        ASSERT_EQ(chmod(Native(target).constData(), 0600), 0);
        // The new text is expected just where a save was to succeed.
        EXPECT_EQ(ReadBytes(target), c.save && !c.failure ? "new\r\n" : "old\r\n") << c.name;
        // Hidden entries are listed as well, so a temporary file left behind by a save would show.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Film.srt")})
            << c.name;
    }
}

// A file system of its own, mounted read-only in a child process's own mount namespace.
TEST(WriteTextFile, SaysThatTheDiskIsReadOnlyOnAReadOnlyMount) {
    // Never a save's outcome: the child could not mount.
    const Failure kNotMounted{FileErrorKind::NoFileOpen};
    QTemporaryDir dir;
    const QByteArray mountPoint = Native(dir.path());
    const QString target = dir.filePath(QStringLiteral("Film.srt"));
    const QString created = dir.filePath(QStringLiteral("New.srt"));
    // One path is a file to replace, the other a name that does not exist yet; both must give the
    // same error.
    for (const QString& path : {target, created}) {
        const auto failure = RunInChild([&]() -> std::optional<Failure> {
            // The new namespace starts as a copy whose mounts may still be shared with the old
            // one. Making them private first keeps the tmpfs from appearing outside the child.
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("varnoli", mountPoint.constData(), "tmpfs", 0, nullptr) != 0) {
                return kNotMounted;
            }
            // Written while the mount still takes writes, since the remount below ends that.
            WriteFile(target, "old\r\n");
            if (mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
                return kNotMounted;
            }
            const auto saved = FailureOf(WriteTextFile(DocumentOf({"new"}), path));
            return ReadBytes(target) == "old\r\n" ? saved : SystemFailure(EBADF);
        });
        if (failure == kNotMounted) {
            GTEST_SKIP() << "this user may not mount a file system in a namespace of its own";
        }
        EXPECT_EQ(failure, SystemFailure(EROFS)) << path.toStdString();
    }
}

} // namespace
} // namespace files
