#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QString SystemErrorText(int errnum)
{
    // The user reads German whatever the system's language; the causes a
    // user can mend are worded here, the rest come from the system.
    switch (errnum) {
    case EACCES:
    case EPERM: return QStringLiteral("Zugriff verweigert");
    case ENOENT: return QStringLiteral("Datei oder Ordner nicht vorhanden");
    case ENOTDIR: return QStringLiteral("ein Teil des Pfades ist kein Ordner");
    case EISDIR: return QStringLiteral("es ist ein Ordner");
    case ENOSPC: return QStringLiteral("kein Platz mehr auf dem Datenträger");
    case EDQUOT: return QStringLiteral("das Speicherkontingent ist erschöpft");
    case EROFS: return QStringLiteral("der Datenträger ist schreibgeschützt");
    case EEXIST: return QStringLiteral("die Datei ist schon vorhanden");
    case ENAMETOOLONG: return QStringLiteral("der Name ist zu lang");
    case EFBIG: return QStringLiteral("die Datei ist zu groß");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("die Datei ist belegt");
    case EMFILE:
    case ENFILE: return QStringLiteral("zu viele offene Dateien");
    case ELOOP: return QStringLiteral("zu viele symbolische Verknüpfungen");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler");
    default: return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

namespace {
QString ErrnoText(int e) { return SystemErrorText(e); }
} // namespace

TRegularFile::~TRegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileStatus TRegularFile::Open(const QString& path)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    error_.clear();
    // Non-blocking: the check below is made on what was opened, so a file
    // swapped for a fifo between a look and the open cannot block either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        error_ = ErrnoText(e);
        return e == ENOENT || e == ENOTDIR ? FileStatus::Missing : FileStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = ErrnoText(errno);
        ::close(fd);
        return FileStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileStatus::NotRegular;
    }
    fd_ = fd;
    size_ = static_cast<qint64>(st.st_size);
    return FileStatus::Ok;
}

QByteArray TRegularFile::ReadAt(qint64 offset, qint64 count, FileStatus* status) const
{
    if (status)
        *status = FileStatus::Ok;
    QByteArray out;
    if (fd_ < 0 || offset < 0 || count <= 0)
        return out;
    // Room for what the file says it holds (and the byte that tells a longer
    // file), grown only as more really comes.
    const qint64 expected = std::max<qint64>(size_ - offset, 0) + 1;
    out.resize(static_cast<qsizetype>(std::clamp<qint64>(expected, 1, std::min<qint64>(count, 1 << 20))));
    qint64 got = 0;
    while (got < count) {
        if (got == out.size())
            out.resize(static_cast<qsizetype>(std::min<qint64>(count, 2 * got)));
        const ssize_t n = ::pread(fd_, out.data() + got, static_cast<size_t>(out.size() - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = ErrnoText(errno);
            if (status)
                *status = FileStatus::Failed;
            return QByteArray();
        }
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(static_cast<qsizetype>(got));
    return out;
}

TFileRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    TFileRead r;
    TRegularFile f;
    r.status = f.Open(path);
    if (r.status != FileStatus::Ok) {
        r.error = f.ErrorString();
        return r;
    }
    // A size the file system reports is not trusted to be the end (files of
    // the proc file system report 0), but a larger one is refused unread.
    if (f.Size() > maxBytes) {
        r.status = FileStatus::TooLarge;
        r.size = f.Size();
        return r;
    }
    FileStatus st = FileStatus::Ok;
    r.bytes = f.ReadAt(0, maxBytes + 1, &st);
    if (st != FileStatus::Ok) {
        r.status = st;
        r.error = f.ErrorString();
        r.bytes.clear();
        return r;
    }
    r.size = r.bytes.size();
    if (r.size > maxBytes) {
        r.status = FileStatus::TooLarge;
        r.bytes.clear();
    }
    return r;
}

QString ReadFailureReason(const TFileRead& r, qint64 maxBytes, const QString& limitName)
{
    switch (r.status) {
    case FileStatus::Ok: return QString();
    case FileStatus::Missing: return QStringLiteral("no such file");
    case FileStatus::NotRegular: return QStringLiteral("not a regular file (a folder, a fifo or a device)");
    case FileStatus::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(maxBytes)
               + (limitName.isEmpty() ? QString() : QStringLiteral(", the limit for ") + limitName);
    case FileStatus::Failed: break;
    }
    return r.error.isEmpty() ? QStringLiteral("cannot be read") : r.error;
}

} // namespace qv

namespace qv {

namespace {

// The side file of a save: the target's name, the mark and six letters or
// digits. Nothing but this writer makes such names, so a leftover of an
// interrupted save can be told from a user's own file beside the target.
constexpr char kSideMark[] = ".qvsave-";
constexpr int kSideRandom = 6;

// A name beside `target` that nothing holds yet is found by trying.
QByteArray SideName(const QByteArray& target)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = target + kSideMark;
    quint32 r = QRandomGenerator::global()->generate();
    for (int i = 0; i < kSideRandom; ++i) {
        name += digits[r % 36];
        r /= 36;
    }
    return name;
}

bool IsSideNameOf(const QByteArray& entry, const QByteArray& base)
{
    const qsizetype head = base.size() + qsizetype(sizeof kSideMark) - 1;
    if (entry.size() != head + kSideRandom || !entry.startsWith(base) || entry.mid(base.size(), head - base.size()) != kSideMark)
        return false;
    for (qsizetype i = head; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the side files an interrupted save of `target` left beside it.
// A writer holds a lock on its side file for as long as the file has a
// name, so a save that is running now keeps its own.
void RemoveLeftSideFiles(const QByteArray& folder, const QByteArray& base)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!IsSideNameOf(name, base))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino
            && named.st_dev == held.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

TRegularFileWriter::~TRegularFileWriter() { Abandon(); }

bool TRegularFileWriter::Fail(int e)
{
    errno_ = e;
    error_ = ErrnoText(e);
    Abandon();
    return false;
}

bool TRegularFileWriter::Open(const QString& path)
{
    Abandon();
    notRegular_ = false;
    error_.clear();
    errno_ = 0;
    // Through links: the save replaces what a link points at.
    target_ = QFile::encodeName(path);
    struct stat st {};
    exists_ = ::stat(target_.constData(), &st) == 0;
    if (exists_ && !S_ISREG(st.st_mode)) {
        notRegular_ = true;
        error_ = QStringLiteral("es ist keine gewöhnliche Datei");
        return false;
    }
    if (exists_) {
        const QString real = QFileInfo(path).canonicalFilePath();
        if (!real.isEmpty())
            target_ = QFile::encodeName(real);
        mode_ = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
    // Unnamed in the target's folder, so that the rename stays in one file
    // system; where that is not offered, a named file beside the target.
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target_.left(slash);
    RemoveLeftSideFiles(folder, target_.mid(slash + 1));
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::access("/proc/self/fd", X_OK) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) {
        // held before the file gets its name, so no other save takes it for a leftover
        ::flock(fd_, LOCK_EX);
        return true;
    }
    for (int tries = 0; fd_ < 0; ++tries) {
        temp_ = target_ + kSideMark + "XXXXXX";
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            temp_.clear();
            return Fail(errno);
        }
        // Another save that took the fresh file for a leftover holds its lock
        // or has removed it: then a new name. Where the file system offers
        // no locks the file is used as it is.
        const int lockError = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        struct stat held {}, named {};
        if (lockError != EWOULDBLOCK && ::fstat(fd_, &held) == 0 && ::lstat(temp_.constData(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            break;
        ::close(fd_);
        fd_ = -1;
        temp_.clear();
        if (tries > 100)
            return Fail(EEXIST);
    }
    return true;
}

bool TRegularFileWriter::Write(const char* data, qint64 count)
{
    if (fd_ < 0)
        return false;
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno_ = n < 0 ? errno : EIO;
            error_ = ErrnoText(errno_);
            return false;
        }
        done += n;
    }
    return true;
}

qint64 TRegularFileWriter::Seek(qint64 position)
{
    if (fd_ < 0 || position < 0)
        return -1;
    return static_cast<qint64>(::lseek(fd_, static_cast<off_t>(position), SEEK_SET));
}

qint64 TRegularFileWriter::Position() const
{
    return fd_ < 0 ? -1 : static_cast<qint64>(::lseek(fd_, 0, SEEK_CUR));
}

qint64 TRegularFileWriter::Size() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

qint64 TRegularFileWriter::Read(char* data, qint64 count)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, data, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool TRegularFileWriter::Commit()
{
    if (fd_ < 0)
        return false;
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fsync(fd_) != 0)
        return Fail(errno);
    if (temp_.isEmpty()) {
        // The unnamed file gets a name beside the target only now, for the
        // moment until the rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int tries = 0; temp_.isEmpty(); ++tries) {
            const QByteArray name = SideName(target_);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                temp_ = name;
            else if (errno != EEXIST || tries > 100)
                return Fail(errno);
        }
    }
    // Renamed while the lock is held: the side name is never free to take.
    // The content is on the disk already (fsync above), so closing after
    // the rename can lose nothing.
    if (::rename(temp_.constData(), target_.constData()) != 0)
        return Fail(errno);
    temp_.clear();
    ::close(fd_);
    fd_ = -1;
    return true;
}

QString TRegularFileWriter::WritePath() const
{
    if (fd_ < 0)
        return QString();
    if (!temp_.isEmpty())
        return QFile::decodeName(temp_);
    return QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

void TRegularFileWriter::Abandon()
{
    // the name goes while the lock still guards it
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TFileWrite WriteRegularFile(const QString& path, const QByteArray& bytes)
{
    TFileWrite w;
    TRegularFileWriter f;
    if (!f.Open(path)) {
        w.notRegular = f.NotRegular();
        w.error = f.ErrorString();
        return w;
    }
    if (!f.Write(bytes.constData(), bytes.size()) || !f.Commit()) {
        w.error = f.ErrorString();
        return w;
    }
    w.ok = true;
    return w;
}

int OpenAnonymousFile(const QString& folder, const char* prefix, QString* error, int* errnum)
{
    const QByteArray dir = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Without unnamed files: a named one, unlinked at once.
    QByteArray name = dir + "/" + prefix + "XXXXXX.tmp";
    fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (error)
            *error = ErrnoText(e);
        if (errnum)
            *errnum = e;
        return -1;
    }
    ::unlink(name.constData());
    return fd;
}

} // namespace qv
