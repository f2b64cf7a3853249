#pragma once
// A private temporary folder for the files a test's code makes there, and
// what is left in it: names in the folder and open files that had one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <climits>
#include <unistd.h>

namespace qvtest {

// TMPDIR points at a fresh folder while it lives.
class ScopedTempFolder {
public:
    ScopedTempFolder() : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
    }
    ~ScopedTempFolder()
    {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return dir_.path(); }
    // Every entry of the folder, hidden ones too.
    QStringList Entries() const
    {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Files of this process open in the folder (named or not).
    int OpenFiles() const
    {
        const QByteArray prefix = QFile::encodeName(dir_.path()) + "/";
        int n = 0;
        const QStringList fds =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            char target[PATH_MAX];
            const ssize_t len = ::readlink(QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(),
                                           target, sizeof target);
            if (len > 0 && QByteArray(target, static_cast<qsizetype>(len)).startsWith(prefix))
                ++n;
        }
        return n;
    }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_;
};

} // namespace qvtest
