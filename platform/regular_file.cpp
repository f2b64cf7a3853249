#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {
QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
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

} // namespace qv

namespace qv {

TFileWrite WriteRegularFile(const QString& path, const QByteArray& bytes)
{
    TFileWrite w;
    auto fail = [&w](int e) {
        w.error = ErrnoText(e);
        return w;
    };
    // Through links: the save replaces what a link points at.
    QByteArray target = QFile::encodeName(path);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        w.notRegular = true;
        return w;
    }
    if (exists) {
        const QString real = QFileInfo(path).canonicalFilePath();
        if (!real.isEmpty())
            target = QFile::encodeName(real);
    }
    // Written beside the target and renamed over it: a failed write (a full
    // disk included, which may first take part of a write) leaves the old
    // file whole and no partial one.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(e);
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : EIO);
        done += n;
    }
    mode_t mode = 0666;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return fail(e);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return fail(e);
    }
    w.ok = true;
    return w;
}

} // namespace qv
