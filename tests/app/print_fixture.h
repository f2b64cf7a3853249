#pragma once
// A data folder seeded for the results report (two groups, four athletes,
// eight runs with distinct times, one without gate 3 and one without gate 4)
// and the print window with its report, made as the program makes them.
#include "app/data_module.h"
#include "app/print_window.h"
#include "app/results_report.h"
#include "platform/db_engine.h"
#include "report/preview.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

namespace qvtest {

// The seeded runs by their row key (name and the first gate time as printed).
inline const QStringList kSeedRuns{
    QStringLiteral("Abel 1.111"),  QStringLiteral("Abel 1.05"),  QStringLiteral("Abel 12.34"),
    QStringLiteral("Berg 0.95"),   QStringLiteral("Berg 1.2"),   QStringLiteral("Claus 1.3"),
    QStringLiteral("Dorn 1.4"),    QStringLiteral("Claus 1.15"),
};

// Groups "Jugend" (1) and "Senioren" (2); Abel and Claus in Jugend, Berg in
// Senioren, Dorn in none. Times FlZeit1 .. FlZeit5, in the order of kSeedRuns.
inline void SeedResults(const QString& folder)
{
    ExecSql(folder, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Jugend')"));
    ExecSql(folder, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Senioren')"));
    const char* athletes[][3] = {{"Abel", "Anna", "1"}, {"Berg", "Bernd", "2"}, {"Claus", "Carla", "1"}, {"Dorn", "Dieter", "NULL"}};
    for (const auto& a : athletes)
        ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('%1', '%2', 0, %3)")
                            .arg(QLatin1String(a[0]), QLatin1String(a[1]), QLatin1String(a[2])));
    const struct { int ref; const char* times; } runs[] = {
        {1, "1.1111, 2.2222, 3.3333, 4.4444, 5.5555"},
        {1, "1.05, 2.5, 3.75, 0, 6.25"},        // no gate 4
        {1, "12.3456, 25.5, 60.125, 123.456, 130.0"},
        {2, "0.95, 2.05, 3.15, 4.25, 5.35"},
        {2, "1.2, 2.4, 0, 4.8, 6.0"},           // no gate 3
        {3, "1.3, 2.6, 3.9, 5.2, 6.5"},
        {4, "1.4, 2.8, 4.2, 5.6, 7.0"},
        {3, "1.15, 2.35, 3.55, 4.75, 5.95"},
    };
    for (const auto& r : runs)
        ExecSql(folder, QStringLiteral("insert into units (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, Distanz4, "
                                       "Distanz5, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) values "
                                       "(%1, '2024-05-01 10:00:00.000', 130, 10, 10, 10, 10, 10, %2)")
                            .arg(r.ref)
                            .arg(QLatin1String(r.times)));
}

// `count` runs of athlete `ref` in one statement, with distinct times.
inline void AddManyRuns(const QString& folder, int ref, int count)
{
    qv::Database& db = qv::Database::ForFolder(folder);
    const qv::AttachedTable units = db.AttachTable(QStringLiteral("units"));
    db.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO %2 (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, Distanz4, Distanz5, "
                           "FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) "
                           "SELECT %3, '2024-05-01 10:00:00.000', 130, 10, 10, 10, 10, 10, "
                           "1 + i * 0.0001, 2 + i * 0.0002, 3 + (i * 7919 % %1) * 0.0001, 4 + i * 0.0003, 5 + i * 0.0004 FROM n")
                .arg(count)
                .arg(units.Qualified())
                .arg(ref));
}

// Splits a page's texts into rows, each keyed by the athlete's name and
// the first gate time: a row starts at a name of `names`.
inline QStringList RowKeys(const QStringList& texts, const QSet<QString>& names)
{
    QStringList keys;
    for (int i = 0; i + 2 < texts.size(); ++i)
        if (names.contains(texts[i]))
            keys << texts[i] + QLatin1Char(' ') + texts[i + 2];
    return keys;
}

// The window, the report and the data module on a seeded folder; the
// athlete list open on Abel and the group table open, as the main window
// leaves them.
class PrintWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        folder = data.path();
        DataModule = OpenDataModule(folder);
        Seed();
        DataModule->Groups->Open();
        DataModule->Athletes->Open();
        DataModule->Athletes->First();
        window = new TPrintWindow(*DataModule);
        report = new TResultsReport(*DataModule, window);
    }
    void TearDown() override
    {
        delete window;
        delete report;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseDataModule(DataModule, folder);
        QLocale::setDefault(QLocale::c());
    }
    virtual void Seed() { SeedResults(folder); }

    // Until the preview's generation has ended and its pages have arrived.
    void Finish()
    {
        while (report->Report->Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        report->Report->WaitForJob();
        QCoreApplication::processEvents();
    }
    void Show()
    {
        window->show();
        Finish();
    }
    // Clicks as the user would: the radio is checked, then its handler runs.
    void ChooseGroup(int entry)
    {
        window->SetSelectionIndex(1);
        window->SelectionClick();
        window->GroupList->setCurrentIndex(entry);
        window->GroupListChange();
        Finish();
    }
    void ChooseAthlete()
    {
        window->SetSelectionIndex(0);
        window->SelectionClick();
        Finish();
    }
    void ChooseSort(int k)
    {
        window->SetSortIndex(k);
        window->SortClick();
        Finish();
    }
    TBRPrinter* Shown() const { return window->Preview->Printer(); }
    int Pages() const { return Shown() ? Shown()->PageCount() : 0; }
    // Page `n`'s texts; a page that is not there fails the test and reads as
    // no texts, so the assertions after it still run instead of crashing.
    QStringList PageTexts(int n) const
    {
        const auto page = Shown() ? Shown()->GetPage(n) : nullptr;
        if (!page) {
            ADD_FAILURE() << "no page " << n << " in the preview (" << Pages() << " pages)";
            return {};
        }
        return page->Texts();
    }
    QStringList AllTexts() const
    {
        QStringList all;
        for (int n = 1; n <= Pages(); ++n)
            all << PageTexts(n);
        return all;
    }
    QStringList Rows() const
    {
        return RowKeys(AllTexts(), {QStringLiteral("Abel"), QStringLiteral("Berg"), QStringLiteral("Claus"), QStringLiteral("Dorn")});
    }
    QStringList Sql() const
    {
        QStringList lines;
        for (int i = 0; i < DataModule->PrintQuery->SQL.Count(); ++i)
            lines << DataModule->PrintQuery->SQL[i];
        return lines;
    }

    ScopedDataDir data;
    QString folder;
    MessageRecorder messages;
    TDataModule* DataModule = nullptr;
    TPrintWindow* window = nullptr;
    TResultsReport* report = nullptr;
};

} // namespace qvtest
