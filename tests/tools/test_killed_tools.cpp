// qvprint and brdemo killed at random moments of a job whose pages spill to
// the temporary folder: nothing is left in that folder, and the target is
// either absent or whole.
#include "app/data_module.h"
#include "platform/db_engine.h"
#include "report/page_store.h"
#include "tests/app/print_fixture.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace {

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One run of a tool in its own temporary folder; killed with SIGKILL after
// `killAfterMs` (never when negative). The child also dies with this test.
struct Killed {
    bool finished = false; // it ended by itself before the kill
    int code = -1;
};

Killed RunAndKill(const QString& exe, const QStringList& args, const QString& tmp, int killAfterMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt makes a runtime folder in the temporary folder when the session has none.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(exe, args);
    Killed k;
    if (!p.waitForStarted(10000))
        return k;
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) {
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        return k;
    }
    if (killAfterMs < 0)
        p.waitForFinished(120000);
    k.finished = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit;
    k.code = p.exitCode();
    return k;
}

bool WholePdf(const QByteArray& b) { return b.startsWith("%PDF-") && b.trimmed().endsWith("%%EOF"); }

bool WholeStore(const QString& file, int pages)
{
    try {
        TBRPageList list;
        list.OpenFile(file);
        return list.PageCount() == pages;
    } catch (const EBRError&) {
        return false;
    }
}

// Kills `exe` at `kills` random moments of one full run's time; after
// each, the temporary folder is empty and the output folder holds the inputs
// and at most a whole target.
void KillRepeatedly(const QString& exe, const QStringList& args, const QString& outDir, const QString& target,
                    const std::function<bool()>& whole, int kills)
{
    QTemporaryDir tmp;
    const QStringList inputs = Entries(outDir);
    QElapsedTimer t;
    t.start();
    const Killed full = RunAndKill(exe, args, tmp.path(), -1);
    const int fullMs = static_cast<int>(t.elapsed());
    ASSERT_TRUE(full.finished);
    ASSERT_EQ(full.code, 0);
    ASSERT_TRUE(whole()) << "a finished run writes its whole target";
    EXPECT_EQ(Entries(tmp.path()), QStringList());
    int killedBeforeTheEnd = 0;
    for (int i = 0; i < kills; ++i) {
        QFile::remove(target);
        // within the first four fifths, where the job is still running (a
        // loaded machine may take longer than the measured run)
        const int at = QRandomGenerator::global()->bounded(fullMs * 4 / 5 + 1);
        SCOPED_TRACE(QStringLiteral("killed after %1 of %2 ms").arg(at).arg(fullMs).toStdString());
        const Killed k = RunAndKill(exe, args, tmp.path(), at);
        killedBeforeTheEnd += k.finished ? 0 : 1;
        EXPECT_EQ(Entries(tmp.path()), QStringList()) << "nothing left in the temporary folder";
        QStringList now = Entries(outDir);
        if (now.contains(QFileInfo(target).fileName())) {
            EXPECT_TRUE(whole()) << "no partial target";
            now.removeOne(QFileInfo(target).fileName());
        }
        EXPECT_EQ(now, inputs) << "nothing else written beside the target";
    }
    EXPECT_GE(killedBeforeTheEnd, kills / 4) << "most kills hit a running job";
}

TEST(KilledTools, BrdemoLeavesNoPageFileAndNoPartialStoreOrPdf)
{
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("layout.json"));
    // Native units; a picture-free detail of a few texts, so 6000 rows give
    // pages enough to pass the memory limit of the page store early in the job.
    ASSERT_TRUE(qvtest::WriteFile(layout, R"j({
  "Units": "Native",
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 60}},
    {"Class": "DBText", "Name": "N", "Parent": "D", "DataSet": "people", "DataField": "NAME", "Size": {"Width": 600, "Height": 50}},
    {"Class": "DBText", "Name": "C", "Parent": "D", "DataSet": "people", "DataField": "CLUB", "Size": {"Left": 700, "Width": 600, "Height": 50}}
  ]})j"));
    QByteArray csv = "NAME:string,CLUB:string\n";
    for (int i = 1; i <= 6000; ++i)
        csv += "Person " + QByteArray::number(i) + ",Club " + QByteArray::number(i % 17) + "\n";
    const QString people = dir.filePath(QStringLiteral("people.csv"));
    ASSERT_TRUE(qvtest::WriteFile(people, csv));
    const QString exe = QStringLiteral(QV_BINARY_DIR "/tools/brdemo/brdemo");
    const QString brp = dir.filePath(QStringLiteral("out.brp")), pdf = dir.filePath(QStringLiteral("out.pdf"));
    int pages = 0;
    {
        QProcess p;
        p.start(exe, {"run", layout, "--csv", "people=" + people, "--store", brp});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QByteArray out = p.readAllStandardOutput();
        ASSERT_TRUE(out.startsWith("pages ")) << out.toStdString() << p.readAllStandardError().toStdString();
        pages = out.mid(6).trimmed().toInt();
        ASSERT_GT(QFileInfo(brp).size(), 4 * 250000) << "the pages pass the page store's memory limit early";
        QFile::remove(brp);
    }
    KillRepeatedly(exe, {"run", layout, "--csv", "people=" + people, "--store", brp}, dir.path(), brp,
                   [&] { return WholeStore(brp, pages); }, 8);
    KillRepeatedly(exe, {"run", layout, "--csv", "people=" + people, "--export-pdf", pdf}, dir.path(), pdf,
                   [&] { return WholePdf(qvtest::ReadFile(pdf)); }, 6);
}

TEST(KilledTools, QvprintLeavesNoPageFileAndNoPartialPdf)
{
    QTemporaryDir data;
    const QString folder = data.path() + QLatin1Char('/');
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
    }
    qvtest::SeedResults(folder);
    qvtest::AddManyRuns(folder, 1, 3000);
    qv::Database::ForFolder(folder).DetachAll();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("o.pdf"));
    KillRepeatedly(QStringLiteral(QV_BINARY_DIR "/tools/qvprint/qvprint"),
                   {"--data", folder, "--group", "1", "--pdf", pdf}, out.path(), pdf,
                   [&] { return WholePdf(qvtest::ReadFile(pdf)); }, 8);
}

} // namespace
