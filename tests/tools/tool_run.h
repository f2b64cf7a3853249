#pragma once
// Runs one of our command-line programs as a shell would: bytes to its
// standard input, its exit code and both outputs back.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace qvtest {

struct ToolRun {
    int code = -1; // -1 when the program did not start or did not end normally
    QByteArray out, err;
};

// `workDir`: the folder the program starts in (the test's own when empty).
inline ToolRun RunTool(const QString& exe, const QStringList& args, const QByteArray& input = {},
                       const QString& workDir = {})
{
    ToolRun r;
    if (!QFile::exists(exe)) {
        ADD_FAILURE() << "not built: " << exe.toStdString();
        return r;
    }
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(exe, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart)
        r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace qvtest
