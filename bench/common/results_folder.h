#pragma once
// A data folder for the results report's benchmarks: group 1 "Gross", ten
// athletes sharing many runs, and group 2 "Klein", one athlete with a few;
// and the print window on it.
#include "app/data_module.h"
#include "app/print_window.h"
#include "app/results_report.h"
#include "platform/dataset.h"
#include "platform/db_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace qvbench {

inline void Exec(const QString& folder, const QString& sql)
{
    qv::TQuery q(nullptr, QStringLiteral("Exec"));
    q.DatabaseName = folder;
    q.SQL.Add(sql);
    q.ExecSQL();
}

// `runs` runs in group 1, `few` in group 2; distinct times, every fifth run
// without gate 4. The folder's tables exist already.
inline void SeedResults(const QString& folder, int runs, int few)
{
    Exec(folder, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Gross')"));
    Exec(folder, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Klein')"));
    for (int a = 1; a <= 11; ++a)
        Exec(folder, QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('Name%1', 'Vorname%1', 0, %2)")
                         .arg(a)
                         .arg(a <= 10 ? 1 : 2));
    qv::Database& db = qv::Database::ForFolder(folder);
    const QString units = db.AttachTable(QStringLiteral("units")).Qualified();
    auto insert = [&](int count, const QString& ref) {
        db.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO %2 (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, Distanz4, Distanz5, "
                               "FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) SELECT %3, '2024-05-01 10:00:00.000', 130, "
                               "10, 10, 10, 10, 10, 1 + i * 0.00001, 2.5 + i * 0.00002, 4 + i * 0.00003, "
                               "CASE WHEN i % 5 = 0 THEN 0 ELSE 5.5 + i * 0.00004 END, 7 + i * 0.00005 FROM n")
                    .arg(count)
                    .arg(units, ref));
    };
    insert(runs, QStringLiteral("1 + i % 10"));
    insert(few, QStringLiteral("11"));
}

// The seeded folder (the program's data folder), its data module and the
// print window showing the groups, with no preview running.
struct ResultsWindow {
    explicit ResultsWindow(int runs)
    {
        Data.SetDataFolder(Folder());
        Data.CreateMissingTables();
        SeedResults(Folder(), runs, 300);
        Data.Groups->Open();
        Window.resize(900, 700);
        Window.show();
        while (Results.Report->Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Window.SetSelectionIndex(1);
        Window.SelectionClick();
    }
    QString Folder() const { return Dir.path() + QChar('/'); }

    QTemporaryDir Dir;
    // The program's data folder before anything reads it.
    bool FolderChosen = qputenv("QUORVEL_DATA_DIR", QFile::encodeName(Folder()));
    TDataModule Data;
    TPrintWindow Window{Data};
    TResultsReport Results{Data, &Window};
};

} // namespace qvbench
