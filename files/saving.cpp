// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/saving.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <QByteArray>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "document/utf8.h"
#include "files/encoding.h"
#include "files/file_name.h"

namespace files {
namespace {

constexpr qsizetype kWriteChunk = qsizetype(1) << 20;
// As many symbolic links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
// How many other saves one waits for before it takes the file it finds as it is.
constexpr int kLockAttempts = 100;

FileError Refused(FileErrorKind kind) {
    return Refusal(kind, FileAction::Write);
}

FileError Failed(int code) {
    return SystemError(FileAction::Write, code);
}

class Handle {
public:
    explicit Handle(int handle = -1) : m_handle(handle) {}
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~Handle() {
        if (m_handle >= 0) {
            ::close(m_handle);
        }
    }

    int get() const { return m_handle; }
    explicit operator bool() const { return m_handle >= 0; }

private:
    int m_handle;
};

// What a save replaces: the file that the target's chain of symbolic links ends at, whether
// it exists yet or not.
struct Target {
    std::filesystem::path path;
    std::optional<struct stat> existing;
};

std::variant<Target, FileError> ResolveTarget(std::filesystem::path path) {
    // What the path ends at as the system follows it, its own links in /proc included.
    struct stat followed {};
    if (::stat(path.c_str(), &followed) == 0) {
        if (S_ISDIR(followed.st_mode)) {
            return Failed(EISDIR);
        }
        // Replacing a device, a FIFO or a socket by a regular file would destroy it.
        if (!S_ISREG(followed.st_mode)) {
            return Refused(FileErrorKind::NotRegularFile);
        }
    } else if (errno != ENOENT) {
        return Failed(errno);
    }
    // The name to replace, at the end of the links, whether it exists yet or not.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return Failed(errno);
            }
            // A new file, or a link to one; whether its folder exists shows when the
            // replacement is made there.
            return Target{path, std::nullopt};
        }
        if (S_ISLNK(status.st_mode)) {
            std::error_code error;
            const auto linked = std::filesystem::read_symlink(path, error);
            if (error) {
                return Failed(error.value());
            }
            path = path.parent_path() / linked;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            return Failed(EISDIR);
        }
        // Changed since the look above.
        if (!S_ISREG(status.st_mode)) {
            return Refused(FileErrorKind::NotRegularFile);
        }
        return Target{path, status};
    }
    return Failed(ELOOP);
}

// A name for the replacement while it is written: the target's own, cut where that is needed
// for the suffix to fit, and six random letters.
QByteArray TemporaryName(const QByteArray& targetName, long nameMax) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr qsizetype kSuffix = 7;
    qsizetype kept = std::clamp<qsizetype>(nameMax - kSuffix, 0, targetName.size());
    // Not in the middle of a character.
    while (kept > 0 && kept < targetName.size() && document::IsContinuationByte(targetName[kept])) {
        --kept;
    }
    QByteArray name = targetName.first(kept) + '.';
    for (int i = 0; i < 6; ++i) {
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    }
    return name;
}

// Tries fresh temporary names until make takes one; make gives 0 or the error number.
template <typename Make>
std::variant<QByteArray, FileError> FreshName(const QByteArray& targetName, long nameMax,
                                              Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = TemporaryName(targetName, nameMax);
        const int error = make(name);
        if (error == 0) {
            return name;
        }
        if (error != EEXIST) {
            return Failed(error);
        }
    }
    return Failed(EEXIST);
}

// The new file, written in the target's folder and then renamed over it. Unnamed while it is
// written where the system allows, so that a program stopped half-way leaves nothing behind.
// Qt's QSaveFile and QTemporaryFile do the same, but take the folder as a QString, which
// cannot hold every folder's bytes, give no error number, and name their temporary file
// "<name>.XXXXXX", which does not fit beside a name of 249 bytes or more.
class Replacement {
public:
    Replacement(Replacement&& other) noexcept
        : m_folder(other.m_folder), m_handle(std::move(other.m_handle)), m_nameMax(other.m_nameMax),
          m_targetName(std::move(other.m_targetName)), m_name(std::exchange(other.m_name, {})) {}
    Replacement& operator=(Replacement&&) = delete;
    ~Replacement() {
        if (!m_name.isEmpty()) {
            ::unlinkat(m_folder, m_name.constData(), 0);
        }
    }

    static std::variant<Replacement, FileError> Create(int folder, const QByteArray& targetName,
                                                       mode_t mode) {
        long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
        if (nameMax <= 0) {
            nameMax = NAME_MAX;
        }
        // Linking an unnamed file into the folder goes through /proc.
        if (::access("/proc/self/fd", X_OK) == 0) {
            Handle unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (unnamed) {
                return Replacement(folder, std::move(unnamed), nameMax, targetName);
            }
            // Where the file system or the kernel has no unnamed files, a named one.
            if (errno != EOPNOTSUPP && errno != EISDIR) {
                return Failed(errno);
            }
        }
        Handle named;
        auto name = FreshName(targetName, nameMax, [&](const QByteArray& fresh) {
            named = Handle(::openat(folder, fresh.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            return named ? 0 : errno;
        });
        if (const auto* refused = std::get_if<FileError>(&name)) {
            return *refused;
        }
        Replacement replacement(folder, std::move(named), nameMax, targetName);
        replacement.m_name = std::get<QByteArray>(std::move(name));
        return replacement;
    }

    int handle() const { return m_handle.get(); }

    // Renames the file over the target, once it has a name.
    std::optional<FileError> replaceTarget() {
        if (m_name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle());
            auto name = FreshName(m_targetName, m_nameMax, [&](const QByteArray& fresh) {
                return ::linkat(AT_FDCWD, self.constData(), m_folder, fresh.constData(),
                                AT_SYMLINK_FOLLOW) == 0
                           ? 0
                           : errno;
            });
            if (const auto* refused = std::get_if<FileError>(&name)) {
                return *refused;
            }
            m_name = std::get<QByteArray>(std::move(name));
        }
        if (::renameat(m_folder, m_name.constData(), m_folder, m_targetName.constData()) != 0) {
            return Failed(errno);
        }
        m_name.clear();
        return std::nullopt;
    }

private:
    Replacement(int folder, Handle handle, long nameMax, const QByteArray& targetName)
        : m_folder(folder), m_handle(std::move(handle)), m_nameMax(nameMax),
          m_targetName(targetName) {}

    int m_folder;
    Handle m_handle;
    long m_nameMax;
    QByteArray m_targetName;
    QByteArray m_name; // empty while the file has no name
};

// The names of a file's extended attributes, each ending in NUL; nothing where the file
// system keeps none.
template <typename List> std::optional<QByteArray> AttributeNames(List list) {
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t listed = list(names.data(), names.size());
        if (listed >= 0) {
            names.truncate(listed);
            return names;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

template <typename Each> void ForEachName(const QByteArray& names, Each each) {
    for (qsizetype start = 0; start < names.size();) {
        qsizetype end = names.indexOf('\0', start);
        if (end < 0) {
            end = names.size();
        }
        each(names.sliced(start, end - start));
        start = end + 1;
    }
}

std::optional<QByteArray> AttributeValue(const char* path, const QByteArray& name) {
    for (;;) {
        const ssize_t size = ::lgetxattr(path, name.constData(), nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = ::lgetxattr(path, name.constData(), value.data(), value.size());
        if (read >= 0) {
            value.truncate(read);
            return value;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

// The replacement gets exactly the replaced file's extended attributes: POSIX ACLs and
// security labels are kept there. One the system refuses to set or to remove is skipped.
void KeepAttributes(int handle, const char* replacedPath) {
    const auto replacedNames = AttributeNames([replacedPath](char* list, std::size_t size) {
        return ::llistxattr(replacedPath, list, size);
    });
    const auto ownNames = AttributeNames(
        [handle](char* list, std::size_t size) { return ::flistxattr(handle, list, size); });
    if (!replacedNames) {
        return;
    }
    const auto isReplacedName = [&replacedNames](const QByteArray& name) {
        bool found = false;
        ForEachName(*replacedNames,
                    [&](const QByteArray& other) { found = found || other == name; });
        return found;
    };
    // What the new file got from its folder alone, as a default ACL.
    if (ownNames) {
        ForEachName(*ownNames, [&](const QByteArray& name) {
            if (!isReplacedName(name)) {
                ::fremovexattr(handle, name.constData());
            }
        });
    }
    ForEachName(*replacedNames, [&](const QByteArray& name) {
        if (const auto value = AttributeValue(replacedPath, name)) {
            ::fsetxattr(handle, name.constData(), value->constData(),
                        static_cast<std::size_t>(value->size()), 0);
        }
    });
}

// The replacement is a new file: give it the owner, group, extended attributes and mode of
// the one it replaces, each as far as this process may.
void KeepMetadata(int handle, const char* replacedPath, const struct stat& replaced) {
    // Changing the owner clears the set-id bits and file capabilities: those come after.
    if (::fchown(handle, replaced.st_uid, replaced.st_gid) != 0) {
        // One who may not give the file away may still keep its group, as a member of it.
        (void)!::fchown(handle, static_cast<uid_t>(-1), replaced.st_gid);
    }
    KeepAttributes(handle, replacedPath);
    // An access ACL set above moved the group bits; the mode puts them back as they were.
    (void)!::fchmod(handle, replaced.st_mode & 07777);
}

// Hands all of bytes to write. A write the system cuts short is followed by one for the
// rest, which then tells why (a full disk, most often).
std::optional<FileError> WriteAll(int handle, QByteArrayView bytes, const WriteStep& write) {
    const char* data = bytes.data();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = write(handle, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno);
        }
        if (written == 0) {
            return Refused(FileErrorKind::ShortWrite);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

// An advisory lock on the file that path names, held while the handle is open; no handle where
// the file cannot be opened or locked (a file this user may only write to, a file system with
// no locks), and the save goes on as it would without one.
Handle LockFile(const char* path) {
    Handle file(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        return file;
    }
    while (::flock(file.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Handle();
        }
    }
    return file;
}

// Whether the locked file is still the one that path names.
bool IsLockedFileAt(int locked, const char* path) {
    struct stat lockedStatus {};
    struct stat named {};
    return ::fstat(locked, &lockedStatus) == 0 && ::lstat(path, &named) == 0 &&
           lockedStatus.st_ino == named.st_ino && lockedStatus.st_dev == named.st_dev;
}

enum class Written { All, Unencodable, Failed };

// Encodes the lines in chunks and hands each to write, which tells whether it succeeded.
template <typename Write> Written WriteLines(const document::Document& document, Write write) {
    const Encoding encoding = document.encoding();
    if (encoding != Encoding::Utf8 && encoding != Encoding::Windows1252) {
        // UTF-16 and UTF-32 through Qt, from chunks of whole lines.
        auto encoder = EncoderFor(encoding);
        std::string utf8;
        for (std::size_t i = 0; i < document.size(); ++i) {
            utf8 += document[i];
            utf8 += "\r\n";
            if (utf8.size() >= std::size_t{kWriteChunk} || i + 1 == document.size()) {
                if (!write(QByteArray(encoder.encode(FromUtf8(utf8))))) {
                    return Written::Failed;
                }
                utf8.clear();
            }
        }
        return encoder.hasError() ? Written::Unencodable : Written::All;
    }
    // A line takes no more bytes in Windows-1252 than in UTF-8.
    QByteArray chunk(kWriteChunk, Qt::Uninitialized);
    qsizetype used = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const std::string_view line = document[i];
        const auto needed = static_cast<qsizetype>(line.size()) + 2;
        if (chunk.size() - used < needed) {
            if (!write(QByteArrayView(chunk.constData(), used))) {
                return Written::Failed;
            }
            used = 0;
            if (chunk.size() < needed) {
                chunk.resize(needed);
            }
        }
        char* out = chunk.data() + used;
        if (encoding == Encoding::Utf8) {
            out = std::copy(line.begin(), line.end(), out);
        } else if (out = Utf8ToWindows1252(line, out, chunk.data() + chunk.size()); !out) {
            return Written::Unencodable;
        }
        *out++ = '\r';
        *out++ = '\n';
        used = out - chunk.constData();
    }
    return used == 0 || write(QByteArrayView(chunk.constData(), used)) ? Written::All
                                                                       : Written::Failed;
}

std::variant<FileStamp, FileError> Write(const document::Document& document, const QString& path,
                                         const LoadedFile* loaded, const WriteStep& write) {
    // The name's own bytes: Qt would write a name that is no UTF-8 as another one.
    const auto native = BytesOfName(path);
    if (!native) {
        return Refused(FileErrorKind::UnencodableName);
    }
    // Another save of the same file (this program in another process, or another window)
    // waits here until this one has renamed its file into place, so that the look for a change
    // and the rename are one step to it. One that waited finds another file at the name, and
    // locks that one in turn.
    std::variant<Target, FileError> resolved;
    Handle locked;
    for (int attempt = 0;; ++attempt) {
        resolved = ResolveTarget(std::filesystem::path(native->toStdString()));
        if (const auto* refused = std::get_if<FileError>(&resolved)) {
            return *refused;
        }
        const Target& target = std::get<Target>(resolved);
        // The rename would otherwise get past a file the user made read-only.
        if (target.existing && ::access(target.path.c_str(), W_OK) != 0) {
            return errno == EACCES ? Refused(FileErrorKind::ReadOnlyFile) : Failed(errno);
        }
        // Not held while waiting for the next file: a save that holds that one may want this
        // one (moved to another name meanwhile), and each would wait for the other for ever.
        locked = Handle();
        locked = target.existing ? LockFile(target.path.c_str()) : Handle();
        if (!locked || attempt + 1 == kLockAttempts ||
            IsLockedFileAt(locked.get(), target.path.c_str())) {
            break;
        }
    }
    const Target& target = std::get<Target>(resolved);
    if (loaded && IsLoadedFile(path, *loaded)) {
        // The path, not the locked file: a save that waited finds the other's file there.
        const auto now = StampOf(path);
        if (now && *now != loaded->stamp) {
            return Refused(FileErrorKind::ChangedSinceLoad);
        }
    }
    const std::filesystem::path folderPath =
        target.path.has_parent_path() ? target.path.parent_path() : std::filesystem::path(".");
    const Handle folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return Failed(errno);
    }
    // Nobody else may read the replacement before it has the replaced file's mode.
    auto created = Replacement::Create(folder.get(),
                                       QByteArray::fromStdString(target.path.filename().native()),
                                       target.existing ? 0600 : 0666);
    if (const auto* refused = std::get_if<FileError>(&created)) {
        return *refused;
    }
    Replacement& replacement = std::get<Replacement>(created);

    std::optional<FileError> failure;
    const Written written = WriteLines(document, [&](QByteArrayView chunk) {
        failure = WriteAll(replacement.handle(), chunk, write);
        return !failure;
    });
    if (written == Written::Unencodable) {
        return Refused(FileErrorKind::Unencodable);
    }
    if (failure) {
        return *failure;
    }
    if (target.existing) {
        KeepMetadata(replacement.handle(), target.path.c_str(), *target.existing);
    }
    // On the disk before it takes the target's place, so that the target is never lost: the
    // text and its size, not the file's times, as Qt's own save file does.
    if (::fdatasync(replacement.handle()) != 0) {
        return Failed(errno);
    }
    const auto stamp = StampOfHandle(replacement.handle());
    if (!stamp) {
        return Failed(errno);
    }
    if (auto refused = replacement.replaceTarget()) {
        return *refused;
    }
    return *stamp;
}

bool IsNameCharacter(QChar c) {
#ifdef Q_OS_WIN
    return c != u'/' && c != u'\\' && c != u'\0';
#else
    return c != u'/' && c != u'\0';
#endif
}

} // namespace

std::variant<QString, FileError> JoinSavePath(const QString& folder, const QString& baseName,
                                              const QString& extension) {
    const QString name = baseName + u'.' + extension;
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter) || folder.contains(u'\0')) {
        return Refused(FileErrorKind::NameWithSeparator);
    }
    return folder + name;
}

bool IsLoadedFile(const QString& path, const LoadedFile& loaded) {
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(loaded.path).absoluteFilePath()) {
        return true;
    }
    // Where the system has no inode numbers, only the path tells.
    const auto now = StampOf(path);
    return now && loaded.stamp.inode != 0 && now->inode == loaded.stamp.inode &&
           now->device == loaded.stamp.device;
}

ssize_t SystemWrite(int handle, const char* data, std::size_t size) {
    return ::write(handle, data, size);
}

std::variant<FileStamp, FileError> WriteTextFile(const document::Document& document,
                                                 const QString& path, const LoadedFile* loaded,
                                                 const WriteStep& write) {
    try {
        return Write(document, path, loaded, write);
    } catch (const std::bad_alloc&) {
        return Refused(FileErrorKind::OutOfMemory);
    }
}

} // namespace files
