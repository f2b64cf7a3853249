// The data module: table layouts, queries and their handlers.
#include "app/data_module.h"

#include "app/run.h"

#include "platform/convert.h"
#include "platform/db_engine.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "report/search_dialog.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

using qv::FieldKind;
using qv::TDataSource;
using qv::TField;
using qv::TQuery;

// Three tests in this order: the list is open, it stands on a row, and that row has an ID; an
// empty list or a row whose ID is still null counts as no athlete.
bool HasAthlete(const TQuery& athletes)
{
    return athletes.Active() && athletes.CurrentRow() >= 0 && !athletes.FieldByName(QStringLiteral("ID"))->IsNull();
}

namespace {
// A gate not passed holds 0 or nothing; a time that is no positive number
// is no passage either.
bool GatePassed(double seconds) { return seconds > 0; }
} // namespace

// The field name is built from k, so k = 3 reads FlZeit3; k is meant to be 1 to 5, the columns the
// runs table has.
double RunFlZeit(const TQuery& runs, int k) { return runs.FieldByName(QStringLiteral("FlZeit%1").arg(k))->AsFloat(); }

int32_t RunDistance(const TQuery& runs, int k)
{
    return static_cast<int32_t>(runs.FieldByName(QStringLiteral("Distanz%1").arg(k))->AsInteger());
}

namespace {


qv::ColumnDef Col(const char* name, const char* type)
{
    return {QString::fromLatin1(name), QString::fromLatin1(type)};
}

const char* const kAutoInc = "INTEGER PRIMARY KEY AUTOINCREMENT";

std::vector<qv::ColumnDef> UnitsColumns()
{
    // The 22 columns shared by units and units_neu; Zeit5 and Distanz3 to Distanz5 follow FlZeit5,
    // so the column order is not the numbering order.
    return {Col("ID", kAutoInc),          Col("Ref_ID", "INTEGER"),     Col("Datum", "TIMESTAMP"),
            Col("Nummer", "INTEGER"),     Col("Bem", "VARCHAR(100)"),   Col("Datenfeld", "BLOB"),
            Col("Distanz1", "INTEGER"),   Col("Distanz2", "INTEGER"),   Col("Zeit1", "VARCHAR(13)"),
            Col("Zeit2", "VARCHAR(13)"),  Col("Zeit3", "VARCHAR(13)"),  Col("Zeit4", "VARCHAR(13)"),
            Col("BA", "VARCHAR(20)"),     Col("FlZeit1", "FLOAT"),      Col("FlZeit2", "FLOAT"),
            Col("FlZeit3", "FLOAT"),      Col("FlZeit4", "FLOAT"),      Col("FlZeit5", "FLOAT"),
            Col("Zeit5", "VARCHAR(13)"),  Col("Distanz3", "INTEGER"),   Col("Distanz4", "INTEGER"),
            Col("Distanz5", "INTEGER")};
}

// Persistent fields of a query, taken from a table layout.
void AddFields(TQuery* q, const qv::TableDef& def)
{
    for (const qv::ColumnDef& c : def.columns) {
        int size = 0;
        // Kind and size come from the declared type text, so each query's persistent fields follow
        // the table layouts defined here.
        FieldKind k = qv::FieldKindOfDecl(c.type, &size);
        q->AddField(c.name, k, size);
    }
}


// The decimal 0.digits x 10^exponent as the nearest double, as the text of
// those digits reads back.
double DecimalValue(const qv::FloatDecimal& d)
{
    char text[48];
    char* p = text;
    if (d.negative)
        *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    // For example digits "123456" with exponent 2 give the text "0.123456e2", which reads as
    // 12.3456.
    p = std::copy(d.digits.begin(), d.digits.end(), p);
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, d.exponent).ptr;
    double v = 0;
    // On an out-of-range result a negative exponent means underflow and gives 0, a positive one
    // overflow and gives plus or minus HUGE_VAL with the decimal's sign.
    if (std::from_chars(text, p, v).ec == std::errc::result_out_of_range)
        v = d.exponent < 0 ? 0.0 : (d.negative ? -HUGE_VAL : HUGE_VAL);
    return v;
}

// A stage difference as the report keeps it: the value with 6 significant
// digits in the class library's fixed format with 3 decimals, read back as
// a number. Worked on the digits, not on the text, as it is done per row.
double Fixed63Value(double v)
{
    // Traced: 1.23456789 rounds to six digits as 1.23457, and that value fixed to 3 decimals gives
    // 1.235, which is returned. A special value, or one that yields no digits, gives 0.
    const qv::FloatDecimal six = qv::FloatToDecimal(v, 6);
    if (six.special || six.digits.empty())
        return 0.0;
    const qv::FloatDecimal three = qv::FloatToDecimalFixed(DecimalValue(six), 3);
    if (three.special)
        return qv::StrToFloat(three.specialText); // raises as the text did
    return three.digits.empty() ? 0.0 : DecimalValue(three);
}

} // namespace

qv::TableDef TDataModule::SportlerTable()
{
    // Gruppe holds a group's Index from BGruppen and is shown through the lookup field GruppeF.
    return {QStringLiteral("sportler"),
            {Col("ID", kAutoInc), Col("Name", "VARCHAR(50)"), Col("Vorname", "VARCHAR(50)"), Col("Geb", "DATE"),
             Col("Geschl", "SMALLINT"), Col("Bemerkung1", "VARCHAR(100)"), Col("Bemerkung2", "TEXT"),
             Col("Gruppe", "FLOAT")},
            {}};
}

// Ref_ID is indexed because each run list is selected by Ref_ID equal to the athlete's ID.
qv::TableDef TDataModule::UnitsTable() { return {QStringLiteral("units"), UnitsColumns(), {QStringLiteral("Ref_ID")}}; }

qv::TableDef TDataModule::BGruppenTable()
{
    return {QStringLiteral("BGruppen"), {Col("Index", kAutoInc), Col("Bezeichnung", "VARCHAR(40)")}, {}};
}

qv::TableDef TDataModule::SportlerAltTable()
{
    return {QStringLiteral("sportler_alt"),
            {Col("ID", kAutoInc), Col("Name", "VARCHAR(50)"), Col("Vorname", "VARCHAR(50)"), Col("Geb", "DATE"),
             Col("Geschl", "SMALLINT"), Col("Bemerkung1", "VARCHAR(100)"), Col("Bemerkun2", "TEXT")},
            {}};
}

qv::TableDef TDataModule::UnitsNeuTable()
{
    return {QStringLiteral("units_neu"), UnitsColumns(), {QStringLiteral("Ref_ID")}};
}

TDataModule::TDataModule(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataModule"));
    RegisterBRDataModule(this); // its queries are offered to report expressions
    auto query = [this](const char* name, const char* sql) {
        // Every query and data source is a child of the module, which is how SetDataFolder and the
        // destructor find them with findChildren.
        auto* q = new TQuery(this, QString::fromLatin1(name));
        q->SQL.Add(QString::fromUtf8(sql));
        return q;
    };
    auto source = [this](const char* name, TQuery* q) {
        auto* s = new TDataSource(this, QString::fromLatin1(name));
        s->SetDataSet(q);
        return s;
    };

    Groups = query("Groups", "select * from BGruppen");
    GroupSource = source("GroupSource", Groups);

    Athletes = query("Athletes", "SELECT * FROM sportler;");
    AddFields(Athletes, SportlerTable());
    // GruppeF looks up Gruppe in Groups by Index and shows Bezeichnung, 40 characters wide; Groups
    // is created above so the lookup has a query to point at.
    GruppeF = Athletes->AddLookupField(QStringLiteral("GruppeF"), 40, QStringLiteral("Gruppe"), Groups,
                                       QStringLiteral("Index"), QStringLiteral("Bezeichnung"));
    GruppeF->SetDisplayLabel(QStringLiteral("Gruppe"));
    // Every move in the athlete list reopens the run list for the new athlete; the group export
    // relies on this to read each athlete's runs.
    Athletes->AfterScroll = [this](TQuery* ds) { ShowRunsOfAthlete(ds); };
    Athletes->AfterPost = [this](TQuery* ds) { EnableAthleteActions(ds); };
    AthleteSource = source("AthleteSource", Athletes);

    Runs = query("Runs", "SELECT * FROM units");
    AddFields(Runs, UnitsTable());
    // Geschw_1 to Geschw_5 are calculated fields, filled per row by CalcRunSpeeds.
    for (int k = 1; k <= 5; ++k)
        Runs->AddCalcField(QStringLiteral("Geschw_%1").arg(k), FieldKind::String, 20);
    Runs->AfterScroll = [this](TQuery* ds) { ShowCurrentRun(ds); };
    // After a run is posted, the list is selected again for the current athlete.
    Runs->AfterPost = [this](TQuery* ds) { ReloadRuns(ds); };
    Runs->OnCalcFields = [this](TQuery* ds) { CalcRunSpeeds(ds); };
    RunSource = source("RunSource", Runs);

    Sportler_AltQuery = query("Sportler_AltQuery", "select * from sportler_alt");
    AddFields(Sportler_AltQuery, SportlerAltTable());
    Units_NeuQuery = query("Units_NeuQuery", "select * from units_neu");
    Sportler_Alt = source("Sportler_Alt", Sportler_AltQuery);
    Units_Neu = source("Units_Neu", Units_NeuQuery);

    ZaehleFelder = query("ZaehleFelder", "select * from sportler");
    ZaehleFelder->RequestLive = false;

    PrintQuery = query("PrintQuery", "select * from units u, sportler s");
    PrintQuery->SQL.Add(QStringLiteral("where s.Gruppe = 1"));
    AddFields(PrintQuery, UnitsTable());
    qv::TableDef athlete = SportlerTable();
    // In the joined row the athlete's ID would clash with the run's ID, so it is added as ID_1, a
    // plain INTEGER without the auto-increment key.
    athlete.columns.front().name = QStringLiteral("ID_1");
    athlete.columns.front().type = QStringLiteral("INTEGER");
    AddFields(PrintQuery, athlete);
    for (int d = 1; d <= 4; ++d)
        PrintQuery->AddCalcField(QStringLiteral("Dif%1").arg(d), FieldKind::Float);
    // The field pointers are looked up once, after all fields exist, so the per-row handler does
    // not search by name.
    printFields_ = PrintFieldsOf(*PrintQuery);
    PrintQuery->OnCalcFields = [this](TQuery* ds) { CalcPrintDifferences(ds); };
    PrintSource = source("PrintSource", PrintQuery);
    PrintSource->AutoEdit = false;
}

TDataModule::~TDataModule()
{
    // no handler may run while the queries close
    for (TQuery* q : findChildren<TQuery*>()) {
        // The handlers capture this, so clearing them keeps queries that close during the module's
        // destruction from calling into it.
        q->AfterScroll = nullptr;
        q->AfterPost = nullptr;
        q->OnCalcFields = nullptr;
    }
}

void TDataModule::SetDataFolder(const QString& folder)
{
    folder_ = folder;
    // Each child query gets the folder; the table checks fall back to qv::DataFolder() while it is
    // empty.
    for (TQuery* q : findChildren<TQuery*>())
        q->DatabaseName = folder;
}

void TDataModule::CreateMissingTables()
{
    qv::Database& db = qv::Database::ForFolder(folder_.isEmpty() ? qv::DataFolder() : folder_);
    // Only creates what is missing; unlike CheckTables it attaches nothing and records no faults,
    // so an engine error propagates to the caller.
    for (const qv::TableDef& def : {SportlerTable(), UnitsTable(), BGruppenTable()})
        if (!db.TableExists(def.name))
            db.CreateTable(def);
}

void TDataModule::CheckTables()
{
    qv::Database& db = qv::Database::ForFolder(folder_.isEmpty() ? qv::DataFolder() : folder_);
    // Faults from an earlier check are dropped, so the list names only this check's failures.
    faults_.clear();
    for (const qv::TableDef& def : {SportlerTable(), UnitsTable(), BGruppenTable()}) {
        try {
            // Something at the table's path that is no table file (a folder,
            // a broken link) is never replaced by a new table.
            const QFileInfo at(db.Folder() + def.name + QStringLiteral(".db"));
            if (!db.TableExists(def.name) && !at.exists() && !at.isSymLink())
                db.CreateTable(def);
            // A failure in creating or attaching one table is recorded and the loop goes on with
            // the next, so one broken table leaves the others attached.
            db.AttachTable(def.name);
        } catch (const qv::Exception& e) {
            NoteTableFault(def.name, e.Message());
        }
    }
}

void TDataModule::NoteTableFault(const QString& table, const QString& engineText)
{
    if (!TableUsable(table))
        return;  // named once
    const QString found = qv::Database::ForFolder(folder_.isEmpty() ? qv::DataFolder() : folder_).TableFile(table);
    // The fault names the file found for the table, or the table name plus ".db", such as
    // "units.db", when none is found.
    faults_.push_back({table, found.isEmpty() ? table + QStringLiteral(".db") : QFileInfo(found).fileName(), engineText});
}

bool TDataModule::TableUsable(const QString& table) const
{
    // Compared case-insensitively, so "Units" and "units" count as the same table.
    return std::none_of(faults_.begin(), faults_.end(),
                        [&](const TTableFault& f) { return f.table.compare(table, Qt::CaseInsensitive) == 0; });
}

void TDataModule::SetRunListSql()
{
    Runs->SQL.Clear();
    Runs->SQL.Add(QStringLiteral("select * from units.db"));
    // The athlete's ID goes in as text: ID 17 gives "where REF_ID = 17".
    Runs->SQL.Add(QStringLiteral("where REF_ID = ") + Athletes->FieldByName(QStringLiteral("ID"))->AsString());
}

void TDataModule::ShowRunsOfAthlete(TQuery*)
{
    // The change and delete actions follow whether the list holds any row, before the current
    // row's ID is checked.
    bool any = Athletes->RecordCount() >= 1;
    if (host_) {
        host_->SetChangeAthleteEnabled(any);
        host_->SetDeleteAthleteEnabled(any);
    }
    if (!Athletes->Active() || Athletes->FieldByName(QStringLiteral("ID"))->IsNull()) {
        // No athlete, no runs: the list of the athlete shown before (or of a
        // deleted one) must not stay open for the run deletions.
        Runs->Close();
        if (host_) {
            host_->SetStartButtonEnabled(false);
            host_->SetDeleteAthleteEnabled(false);
            host_->SetDeleteAllRunsEnabled(false);
            host_->SetDeleteRunEnabled(false);
            host_->ShowFrame(99);
            host_->ShowStoredRun();
        }
        return;
    }
    if (host_) {
        host_->SetStartButtonEnabled(true);
        host_->SetDeleteAthleteEnabled(true);
    }
    Runs->Close();
    // A units table that failed the start-up check is not queried again; the run list stays
    // closed.
    if (!TableUsable(QStringLiteral("units"))) {
        // its file was named at start-up; the list stays empty
        if (host_) {
            host_->SetDeleteAllRunsEnabled(false);
            host_->SetDeleteRunEnabled(false);
            host_->ShowStoredRun();
        }
        return;
    }
    SetRunListSql();
    Runs->Open();
    Runs->Last();
}

void TDataModule::ShowCurrentRun(TQuery*)
{
    bool any = Runs->RecordCount() != 0;
    // Without a host the count is taken but nothing else happens.
    if (!host_)
        return;
    host_->SetDeleteAllRunsEnabled(any);
    host_->SetDeleteRunEnabled(any);
    host_->ShowStoredRun();
    host_->RefreshRunGrid();
}

void TDataModule::ReloadRuns(TQuery*)
{
    SetRunListSql();
    Runs->Open();
}

void TDataModule::EnableAthleteActions(TQuery*)
{
    bool any = Athletes->RecordCount() > 0;
    if (host_) {
        host_->SetChangeAthleteEnabled(any);
        host_->SetDeleteAthleteEnabled(any);
    }
}

void TDataModule::CalcRunSpeeds(TQuery* DataSet)
{
    auto speed = [DataSet](int k, double v) {
        // One decimal: 23.456 becomes "23.5".
        DataSet->FieldByName(QStringLiteral("Geschw_%1").arg(k))->SetAsString(qv::Format(QStringLiteral("%1.1f"), {v}));
    };
    speed(1, SpeedKmH(RunDistance(*DataSet, 1), RunFlZeit(*DataSet, 1)));
    // Only the low four bits of Nummer count: 29 & 15 = 13, so Nummer 29 is a competition run and
    // Geschw_4 is not set.
    bool competition = (DataSet->FieldByName(QStringLiteral("Nummer"))->AsInteger() & 15) == 13;
    for (int k = 2; k <= 5; ++k) {
        double prev = RunFlZeit(*DataSet, k - 1), cur = RunFlZeit(*DataSet, k);
        // A stage with either gate not passed gets no speed and its field is left untouched. With
        // FlZeit2 = 5.0 and FlZeit3 = 7.5, Distanz3 is covered in 2.5 s.
        if (!GatePassed(prev) || !GatePassed(cur))
            continue;
        // the two lanes of a competition run are no stage
        if (k == 4 && competition)
            continue;
        speed(k, SpeedKmH(RunDistance(*DataSet, k), cur - prev));
    }
}

TDataModule::PrintFields TDataModule::PrintFieldsOf(const TQuery& query)
{
    PrintFields f;
    for (int k = 1; k <= 5; ++k)
        f.times[k - 1] = query.FieldByName(QStringLiteral("FlZeit%1").arg(k));
    for (int d = 1; d <= 4; ++d)
        f.differences[d - 1] = query.FieldByName(QStringLiteral("Dif%1").arg(d));
    return f;
}

void TDataModule::CalcPrintDifferences(TQuery* DataSet)
{
    // Runs for every row the report prints.
    const PrintFields& f = DataSet == PrintQuery ? printFields_ : PrintFieldsOf(*DataSet);
    for (int k = 2; k <= 5; ++k) {
        int d = k - 1;
        // A difference against a gate not passed would print the whole run
        // up to the other gate as one stage.
        double prev = f.times[k - 2]->AsFloat(), cur = f.times[k - 1]->AsFloat();
        // Example: FlZeit1 = 5.0 and FlZeit2 = 7.5 give Dif1 = Fixed63Value(2.5) = 2.5; with
        // FlZeit1 = 0, Dif1 is not set and its frame width is 0.
        if (GatePassed(prev) && GatePassed(cur)) {
            f.differences[d - 1]->SetAsFloat(Fixed63Value(cur - prev));
            // SetDifFrameWidth is optional; when set, it gets 1 for a difference written and 0 for
            // one skipped.
            if (SetDifFrameWidth)
                SetDifFrameWidth(d, 1);
        } else if (SetDifFrameWidth) {
            SetDifFrameWidth(d, 0);
        }
    }
}
