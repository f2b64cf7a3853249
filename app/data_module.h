#pragma once
// The data module: every query on the athlete, run and group tables, the data
// sources of the two grids and the report, and the handlers that keep the run
// list in step with the selected athlete.
#include "platform/dataset.h"

#include <QObject>
#include <functional>

// What the data module's handlers reach in the main window.
class TDatasHost {
public:
    virtual ~TDatasHost() = default;
    virtual void SetAendernEnabled(bool on) = 0;
    virtual void SetPatLoeschenEnabled(bool on) = 0;
    virtual void SetMessungloeschenEnabled(bool on) = 0;
    virtual void SetAlleLoeschenEnabled(bool on) = 0;
    virtual void SetSpeedButton1Enabled(bool on) = 0;
    virtual void FrameShow(int mode) = 0;
    virtual void ShowAuswertung() = 0;
    // Repaints the run grid DBGrid2.
    virtual void RefreshRunGrid() = 0;
};

class TDatamodule1 : public QObject {
    Q_OBJECT
public:
    explicit TDatamodule1(QObject* owner = nullptr);
    ~TDatamodule1() override;

    // The main window (nullptr: the handlers only keep the queries in step).
    void SetHost(TDatasHost* host) { host_ = host; }
    // Frame width of the report control that prints Dif1 .. Dif4 (d = 1..4).
    std::function<void(int d, int width)> SetDifFrameWidth;

    // Points every query at `folder`.
    void SetDataFolder(const QString& folder);
    // Creates "sportler", "units" and "BGruppen" in the data folder when missing.
    void CreateMissingTables();

    static qv::TableDef SportlerTable();
    static qv::TableDef UnitsTable();
    static qv::TableDef BGruppenTable();
    static qv::TableDef SportlerAltTable();
    // "units_neu" has the layout of "units".
    static qv::TableDef UnitsNeuTable();

    qv::TQuery* Query1;
    qv::TDataSource* DataSource1;
    qv::TQuery* Query2;
    qv::TDataSource* DataSource2;
    qv::TQuery* Query4;
    qv::TDataSource* DataSource4;
    qv::TQuery* Sportler_AltQuery;
    qv::TQuery* Units_NeuQuery;
    qv::TDataSource* Sportler_Alt;
    qv::TDataSource* Units_Neu;
    qv::TQuery* ZaehleFelder;
    qv::TQuery* DruckQuery1;
    qv::TDataSource* DruckSource;
    qv::TField* GruppeF;

    void Query1AfterScroll(qv::TQuery* DataSet);
    void Query2AfterScroll(qv::TQuery* DataSet);
    void Query2AfterPost(qv::TQuery* DataSet);
    void Query1AfterPost(qv::TQuery* DataSet);
    void Query2CalcFields(qv::TQuery* DataSet);
    void DruckQuery1CalcFields(qv::TQuery* DataSet);

private:
    void SetRunListSql();
    QString folder_;
    TDatasHost* host_ = nullptr;
};

extern TDatamodule1* Datamodule1;

// FlZeit1 .. FlZeit5 (null reads as 0) and Distanz1 .. Distanz5 of a run row.
double RunFlZeit(const qv::TQuery& runs, int k);
int32_t RunDistance(const qv::TQuery& runs, int k);
