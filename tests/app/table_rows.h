#pragma once
// A fresh data folder with the three tables and a data module on it, the
// program's own data module opened and closed as the program does, and rows
// written with plain SQL.
#include "app/data_module.h"
#include "platform/dataset.h"
#include "platform/db_engine.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qvtest {

// Runs one SQL statement on the tables in `folder`.
inline void ExecSql(const QString& folder, const QString& sql)
{
    qv::TQuery q(nullptr, QStringLiteral("Exec"));
    q.DatabaseName = folder;
    q.SQL.Add(sql);
    q.ExecSQL();
}

// The program's data module on `folder` with its tables, as the main window
// opens it; CloseDataModule lets it and the folder's attached tables go.
inline TDataModule* OpenDataModule(const QString& folder)
{
    auto* dm = new TDataModule();
    dm->SetDataFolder(folder);
    dm->CreateMissingTables();
    return dm;
}

inline void CloseDataModule(TDataModule*& dm, const QString& folder)
{
    delete dm;
    dm = nullptr;
    qv::Database::ForFolder(folder).DetachAll();
}

class TableFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/");
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
    }
    void TearDown() override { qv::Database::ForFolder(folder).DetachAll(); }

    void Exec(const QString& sql) { ExecSql(folder, sql); }
    // `gruppe` is an SQL literal ("NULL" for none).
    void AddAthlete(const QString& name, const QString& gruppe = QStringLiteral("NULL"))
    {
        QString n = name;
        n.replace(QChar('\''), QStringLiteral("''"));
        Exec(QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('%1', 'V', 0, %2)").arg(n, gruppe));
    }
    // `values`: Nummer, Distanz1..5, FlZeit1..5 as SQL literals (NULL allowed).
    void AddRun(int ref, const QString& values)
    {
        Exec(QStringLiteral("insert into units (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, Distanz4, Distanz5, "
                            "FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) values (%1, '2024-05-01 10:00:00.000', %2)")
                 .arg(ref)
                 .arg(values));
    }

    QTemporaryDir dir;
    QString folder;
    TDataModule dm;
};

} // namespace qvtest
