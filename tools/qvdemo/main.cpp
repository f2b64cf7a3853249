// qvdemo FOLDER: makes FOLDER the demonstration data folder that
// scripts/run.sh starts the program on when no timing device is attached:
// sockets 1 to 3 in use (socket 1 starts the run, 2 and 3 are the gates) and
// one athlete, so the first Enter on the simulated device measures a run.
// A folder that holds tables already is left as it is. Prints "created" or
// "kept"; exit code 2 with a message on standard error when it cannot.
// --help prints the usage.
#include "app/data_module.h"
#include "app/measurement_settings.h"
#include "platform/db_engine.h"
#include "platform/paths.h"
#include "tools/tool_args.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "qvdemo: %s\n", text.toLocal8Bit().constData());
    return 2;
}

// A folder's path with links resolved, as far as it exists.
QString Resolved(const QString& path)
{
    const QString canonical = QDir(path).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* const usage = "usage: qvdemo FOLDER\n";
    if (qvtool::AsksForHelp(argc, argv))
        return qvtool::PrintUsage(usage, true);
    if (argc != 2 || !qvtool::IsPathWord(QString::fromLocal8Bit(argv[1])))
        return qvtool::PrintUsage(usage, false);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QChar('/');
    // the user's own athletes and settings are never touched
    if (Resolved(folder) == Resolved(qv::DefaultDataFolder()))
        return Fail(QStringLiteral("%1 is the program's real data folder").arg(folder));
    if (!QDir().mkpath(folder))
        return Fail(QStringLiteral("cannot create %1").arg(folder));
    if (!qv::FindFileNoCase(folder, QStringLiteral("sportler.db")).isEmpty()) {
        std::printf("kept\n");
        return 0;
    }
    try {
        qputenv("QUORVEL_DATA_DIR", QFile::encodeName(folder));
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
        qv::TQuery athlete(nullptr, QStringLiteral("Athlete"));
        athlete.DatabaseName = folder;
        athlete.SQL.Add(QStringLiteral("insert into sportler (Name, Vorname, Geschl) values ('Muster', 'Max', 0)"));
        athlete.ExecSQL();
        // the stored default (socket 2 behind the start flap) has no start
        // socket; the simulated athlete starts at socket 1
        TMeasurementSettings values;
        values.Config = 0x07;
        QString error;
        if (!settings::WriteIniFile(values, &error))
            return Fail(settings::IniFileName() + QStringLiteral(": ") + error);
        qv::Database::ForFolder(folder).DetachAll();
    } catch (const qv::Exception& e) {
        return Fail(e.Message());
    }
    if (!QFileInfo::exists(settings::IniFileName()))
        return Fail(QStringLiteral("cannot write %1").arg(settings::IniFileName()));
    std::printf("created\n");
    return 0;
}
