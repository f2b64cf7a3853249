#pragma once
// The data module: every query on the athlete, run and group tables, the data
// sources of the two grids and the report, and the handlers that keep the run
// list in step with the selected athlete.
#include "platform/dataset.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// What the data module's handlers reach in the main window.
class TDataModuleHost {
public:
    virtual ~TDataModuleHost() = default;
    virtual void SetChangeAthleteEnabled(bool on) = 0;
    virtual void SetDeleteAthleteEnabled(bool on) = 0;
    virtual void SetDeleteRunEnabled(bool on) = 0;
    virtual void SetDeleteAllRunsEnabled(bool on) = 0;
    virtual void SetStartButtonEnabled(bool on) = 0;
    virtual void ShowFrame(int mode) = 0;
    virtual void ShowStoredRun() = 0;
    // Repaints the run grid.
    virtual void RefreshRunGrid() = 0;
};

// The queries and data sources of the program, created once at start-up.
class TDataModule : public QObject {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner = nullptr);
    ~TDataModule() override;

    // The main window (nullptr: the handlers only keep the queries in step).
    void SetHost(TDataModuleHost* host) { host_ = host; }
    // Frame width of the report control that prints Dif1 .. Dif4 (d = 1..4).
    std::function<void(int d, int width)> SetDifFrameWidth;

    // Points every query at `folder`.
    void SetDataFolder(const QString& folder);
    // Creates "sportler", "units" and "BGruppen" in the data folder when missing.
    void CreateMissingTables();

    // A table of the data folder that cannot be opened: its file and the engine's text.
    struct TTableFault {
        QString table;  // "sportler", "units" or "BGruppen"
        QString file;   // as the data folder names it, "units.db"
        QString engineText;
    };
    // Start-up: creates what is missing and tries each table once. A table
    // that cannot be opened is noted and stays closed for the rest of the
    // session; its file is never written.
    void CheckTables();
    // Notes a table that failed when it was first opened, like CheckTables.
    void NoteTableFault(const QString& table, const QString& engineText);
    // The tables noted, in the order they failed.
    const std::vector<TTableFault>& TableFaults() const { return faults_; }
    // False for a table that could not be opened at start-up.
    bool TableUsable(const QString& table) const;

    static qv::TableDef SportlerTable();
    static qv::TableDef UnitsTable();
    static qv::TableDef BGruppenTable();
    static qv::TableDef SportlerAltTable();
    // "units_neu" has the layout of "units".
    static qv::TableDef UnitsNeuTable();

    qv::TQuery* Athletes;               // "sportler", filtered by the group list
    qv::TDataSource* AthleteSource;
    qv::TQuery* Runs;                   // "units" rows of the selected athlete
    qv::TDataSource* RunSource;
    qv::TQuery* Groups;                 // "BGruppen"
    qv::TDataSource* GroupSource;
    qv::TQuery* Sportler_AltQuery;
    qv::TQuery* Units_NeuQuery;
    qv::TDataSource* Sportler_Alt;
    qv::TDataSource* Units_Neu;
    qv::TQuery* ZaehleFelder;
    qv::TQuery* PrintQuery;             // runs joined with their athletes, for the report
    qv::TDataSource* PrintSource;
    qv::TField* GruppeF;

    // After a move in the athletes: the actions follow, and the run list is
    // read again for the athlete now selected (standing on its newest run).
    void ShowRunsOfAthlete(qv::TQuery* DataSet);
    // After a move in the runs: the deletions follow and the main window shows the run.
    void ShowCurrentRun(qv::TQuery* DataSet);
    // After a stored run: the run list is read again.
    void ReloadRuns(qv::TQuery* DataSet);
    // After a stored athlete: change and delete follow whether there is any.
    void EnableAthleteActions(qv::TQuery* DataSet);
    // The speed columns Geschw_1 .. Geschw_5 of a run row.
    void CalcRunSpeeds(qv::TQuery* DataSet);
    // The report's stage differences Dif1 .. Dif4.
    void CalcPrintDifferences(qv::TQuery* DataSet);

private:
    // The fields the differences read and write, found once per query.
    struct PrintFields {
        std::array<qv::TField*, 5> times;       // FlZeit1 .. FlZeit5
        std::array<qv::TField*, 4> differences; // Dif1 .. Dif4
    };
    static PrintFields PrintFieldsOf(const qv::TQuery& query);
    void SetRunListSql();
    PrintFields printFields_{};
    QString folder_;
    std::vector<TTableFault> faults_;
    TDataModuleHost* host_ = nullptr;
};

// Switches a query's move and calculation handlers off while it lives, so a
// write does not set off the list refreshes they drive; they come back
// however the write ends.
class TQuietHandlers {
public:
    explicit TQuietHandlers(qv::TQuery* q) : q_(q), scroll_(q->AfterScroll), calc_(q->OnCalcFields)
    {
        q_->AfterScroll = nullptr;
        q_->OnCalcFields = nullptr;
    }
    ~TQuietHandlers()
    {
        q_->AfterScroll = scroll_;
        q_->OnCalcFields = calc_;
    }
    TQuietHandlers(const TQuietHandlers&) = delete;
    TQuietHandlers& operator=(const TQuietHandlers&) = delete;

private:
    qv::TQuery* q_;
    qv::TDataSetNotifyEvent scroll_, calc_;
};

// An athlete row is selected: the list is open and not empty, the row posted.
bool HasAthlete(const qv::TQuery& athletes);

// FlZeit1 .. FlZeit5 (null reads as 0) and Distanz1 .. Distanz5 of a run row.
double RunFlZeit(const qv::TQuery& runs, int k);
int32_t RunDistance(const qv::TQuery& runs, int k);
