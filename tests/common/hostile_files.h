#pragma once
// Files that a user or a damaged disk may hand a reader or a writer: a
// fifo without a writer, a huge sparse file, a directory, a device, a full
// disk. Each maker puts its file at a path and says what it is. A device is
// always a node the test makes in a folder of its own, never one of the
// machine: a faulty writer may replace what it is pointed at.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvtest {

// What is at `path` now: "file", "dir", "fifo", "link", "char" or "none".
inline QString KindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("dir");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("char");
    return QStringLiteral("file");
}

// A character device at `path` with the numbers of one of the machine's
// (1, 5 reads zeros; 1, 7 refuses every write as a full disk). Empty when
// made, else why not: only root may make a device node.
inline QString MakeDeviceNode(const QString& path, unsigned major, unsigned minor)
{
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(major, minor)) == 0)
        return QString();
    return QStringLiteral("a device node cannot be made here (%1): %2")
        .arg(::geteuid() == 0 ? QStringLiteral("root") : QStringLiteral("not root"), QString::fromLocal8Bit(std::strerror(errno)));
}

// Empty when this process may make device nodes in its temporary folders,
// else why not (the cases that need one are skipped with it).
inline QString DeviceNodesRefused()
{
    static const QString why = [] {
        QTemporaryDir dir;
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        return MakeDeviceNode(dir.filePath(QStringLiteral("probe")), 1, 5);
    }();
    return why;
}

enum class Hostile { Empty, OneByte, Sparse1GB, Directory, Fifo, DevZero };

inline const char* HostileName(Hostile h)
{
    switch (h) {
    case Hostile::Empty: return "empty file";
    case Hostile::OneByte: return "one byte";
    case Hostile::Sparse1GB: return "1 GB sparse file";
    case Hostile::Directory: return "directory";
    case Hostile::Fifo: return "fifo without a writer";
    case Hostile::DevZero: return "device reading zeros";
    }
    return "?";
}

inline const std::vector<Hostile>& AllHostile()
{
    static const std::vector<Hostile> all = {Hostile::Empty,     Hostile::OneByte, Hostile::Sparse1GB,
                                             Hostile::Directory, Hostile::Fifo,    Hostile::DevZero};
    return all;
}

// Puts the hostile file at `path` (replacing what was there); the device is a
// node of its own there (see DeviceNodesRefused). `tail` is written at the
// end of the sparse file.
inline bool MakeHostile(Hostile h, const QString& path, const QByteArray& tail = QByteArray())
{
    QDir(path).removeRecursively();
    QFile::remove(path);
    const QByteArray p = QFile::encodeName(path);
    switch (h) {
    case Hostile::Empty:
    case Hostile::OneByte: {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        return h == Hostile::Empty || f.write("\x01", 1) == 1;
    }
    case Hostile::Sparse1GB: {
        const off_t size = off_t(1) << 30;
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        bool ok = ::ftruncate(fd, size) == 0;
        if (ok && !tail.isEmpty())
            ok = ::pwrite(fd, tail.constData(), static_cast<size_t>(tail.size()), size - tail.size()) == tail.size();
        ::close(fd);
        return ok;
    }
    case Hostile::Directory:
        return QDir().mkpath(path);
    case Hostile::Fifo:
        return ::mkfifo(p.constData(), 0644) == 0;
    case Hostile::DevZero:
        return MakeDeviceNode(path, 1, 5).isEmpty();
    }
    return false;
}

// While it lives, a reader blocked in opening the fifo at `path` is let go
// after a while (by opening the other end), so that a reader that would hang
// fails its test instead. Released() tells whether that was needed. The while
// is long: a reader that only looks at the fifo without waiting (it has it
// open for a moment) would be taken for a waiting one if a loaded machine
// made it look only after the release began.
class FifoRelease {
public:
    explicit FifoRelease(QString path, std::chrono::seconds after = std::chrono::seconds(30))
        : path_(QFile::encodeName(path))
    {
        thread_ = std::thread([this, after] {
            std::unique_lock<std::mutex> lock(m_);
            if (cv_.wait_for(lock, after, [this] { return done_; }))
                return;
            // Succeeds only when a reader is waiting at the other end.
            for (int i = 0; i < 100 && !done_; ++i) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    released_ = true;
                    ::close(fd);
                }
                cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
            }
        });
    }
    ~FifoRelease()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool Released() const { return released_; }

private:
    QByteArray path_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// A full disk for this process while it lives: files cannot grow past
// `bytes` (the write fails with EFBIG instead of raising SIGXFSZ).
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 4)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// A target a save must refuse or fail on. The link points at a device that
// refuses every write, made for the save in a folder of its own.
enum class BadTarget { Directory, Fifo, LinkToDevice, FullDisk };

inline const char* BadTargetName(BadTarget t)
{
    switch (t) {
    case BadTarget::Directory: return "directory";
    case BadTarget::Fifo: return "fifo";
    case BadTarget::LinkToDevice: return "link to a device";
    case BadTarget::FullDisk: return "full disk";
    }
    return "?";
}

inline const std::vector<BadTarget>& AllBadTargets()
{
    static const std::vector<BadTarget> all = {BadTarget::Directory, BadTarget::Fifo, BadTarget::LinkToDevice,
                                               BadTarget::FullDisk};
    return all;
}

// Empty when `t` can be made here, else why not.
inline QString BadTargetMissing(BadTarget t)
{
    return t == BadTarget::LinkToDevice ? DeviceNodesRefused() : QString();
}

// Runs `save` against the bad target at `path`; FullDisk fills the disk only
// around the save. The device a link points at must still be a device after
// it.
inline bool SaveAgainst(BadTarget t, const QString& path, const std::function<bool()>& save)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
    switch (t) {
    case BadTarget::Directory:
        QDir().mkpath(path);
        return save();
    case BadTarget::Fifo:
        ::mkfifo(QFile::encodeName(path).constData(), 0644);
        return save();
    case BadTarget::LinkToDevice: {
        QTemporaryDir devices;
        const QString node = devices.filePath(QStringLiteral("full"));
        const QString refused = MakeDeviceNode(node, 1, 7);
        if (!refused.isEmpty()) {
            ADD_FAILURE() << refused.toStdString() << " (ask BadTargetMissing first)";
            return false;
        }
        QFile::link(node, path);
        const bool saved = save();
        EXPECT_EQ(KindAt(node), QStringLiteral("char")) << "the device the link points at is left alone";
        return saved;
    }
    case BadTarget::FullDisk: {
        FullDisk full;
        return save();
    }
    }
    return false;
}

} // namespace qvtest
