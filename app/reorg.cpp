/*
 * Converts a data folder's athlete and run tables into the prepared sportler_neu and units_neu
 * tables. ReorganizeDatabase decides whether to run at all. Reorganisation::Run then backs up the
 * sportler and units files into the Backup folder and keeps empty copies of the new tables. It
 * swaps sportler for sportler_neu, copies each old athlete and its runs into the new tables, then
 * swaps units for units_neu. Every file operation goes through TReorgFiles, so a caller can pass
 * its own. On failure the renames are undone newest first and the new tables put back empty; the
 * log is appended to Backup/logfile.txt and the first error rethrown.
 */
#include "app/reorg.h"

#include "app/datas.h"
#include "app/resstrings.h"
#include "platform/dataset.h"
#include "platform/qvdialogs.h"
#include "platform/qvexceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <exception>
#include <vector>

using qv::TQuery;

TForm8* Form8 = nullptr;

// The bar's range stays 0..1 until CopyData sets the maximum to the athlete count; the window is
// the bar's width plus 10 pixels of margin on each side.
TForm8::TForm8(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(SReorganisation());
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ProgressBar1->setGeometry(10, 32, 320, 17);
    Label1->setGeometry(10, 10, ProgressBar1->width(), 17);
    Label2->setGeometry(10, 55, 120, 17);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    setFixedSize(ProgressBar1->width() + 20, 82);
}

bool TReorgFiles::Exists(const QString& path) { return QFileInfo::exists(path); }

// Fails when the path already exists, so a Backup folder left from an earlier attempt stops
// MakeBackup.
bool TReorgFiles::CreateDir(const QString& path) { return !QFileInfo::exists(path) && QDir().mkdir(path); }

bool TReorgFiles::Copy(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so an existing target is removed first; a target that cannot
    // be removed fails the copy.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

bool TReorgFiles::Rename(const QString& from, const QString& to)
{
    // a plain rename would silently replace an existing target
    if (QFileInfo::exists(to))
        return false;
    return QFile::rename(from, to);
}

bool TReorgFiles::Remove(const QString& path) { return QFile::remove(path); }

// Called after each successful rename with the running count from 1; this one does nothing, and a
// substitute can watch the renames here.
void TReorgFiles::Renamed(int, const QString&, const QString&) {}

namespace {

// A table is its ".db" file; ".mb" and ".px" files travel with it when there are any.
const char* const kTableExts[] = {".db", ".mb", ".px"};

const QString kBackupDir = QStringLiteral("Backup");

// Turns the captured exception back into text for the log line of RollBack.
QString ErrorText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const qv::Exception& x) {
        return x.Message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

// The file as it is spelled in `folder` (the engine finds tables whatever
// their case), empty when there is none.
QString TableFileIn(TReorgFiles& files, const QString& folder, const QString& file)
{
    QString exact = folder + file;
    if (files.Exists(exact))
        return exact;
    // Only when the exact spelling is missing are the folder's files searched, ignoring case; the
    // first match's absolute path is returned.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& fi : entries)
        if (fi.fileName().compare(file, Qt::CaseInsensitive) == 0)
            return fi.absoluteFilePath();
    return QString();
}

class Reorganisation {
public:
    // The folder always ends in one slash, so InFolder and InBackup just append a name.
    Reorganisation(TDatamodule1& dm, const QString& folder, TForm8* form, TReorgFiles& files)
        : dm_(dm), folder_(QDir::cleanPath(folder) + QChar('/')), form_(form), files_(files)
    {
    }

    void Run();

private:
    QString InFolder(const QString& file) const { return folder_ + file; }
    QString InBackup(const QString& file) const { return folder_ + kBackupDir + QChar('/') + file; }
    // The table file as it is spelled in the folder, empty when there is none.
    QString Actual(const QString& file) const;
    // Called before files are copied or renamed, so the database lets go of the folder's files
    // first.
    void LetGoOfFiles() { qv::Database::ForFolder(folder_).DetachAll(); }

    void MakeBackup();
    void KeepEmptyNewTables();
    void RenameTable(const QString& from, const QString& to);
    void CopyData();
    void CopyAthlete(TQuery* oldAthletes);
    void CopyRuns(int64_t newKey);
    // True when the folder is back as it was.
    bool RollBack(const QString& error);
    void SaveLog();

    struct Move {
        QString from, to;
    };

    TDatamodule1& dm_;
    QString folder_;
    TForm8* form_;
    TReorgFiles& files_;
    QStringList log_;
    // Set as soon as the Backup folder exists; Run calls RollBack only after that.
    bool backupMade_ = false;
    // Each rename that succeeded, in order, so RollBack can undo them newest first.
    std::vector<Move> renamed_;
    std::vector<Move> emptyCopies_; // copy in the backup folder -> table file
    int renameCount_ = 0;
};

QString Reorganisation::Actual(const QString& file) const { return TableFileIn(files_, folder_, file); }

void Reorganisation::MakeBackup()
{
    log_ << QStringLiteral("Backup-Dateien werden angelegt.");
    if (!files_.CreateDir(folder_ + kBackupDir)) {
        log_ << QStringLiteral("Verzeichnis \\Backup konnte nicht angelegt werden");
        throw qv::Exception(QStringLiteral("BackupDirectory fehlgeschlagen"));
    }
    // Set before the copies, so a copy that fails still gets the cleanup of a backed-up run.
    backupMade_ = true;
    LetGoOfFiles();
    // Up to three files for each of the two tables; a missing .mb or .px is skipped, a failed copy
    // throws.
    for (const char* table : {"sportler", "units"})
        for (const char* ext : kTableExts) {
            QString name = QString::fromLatin1(table) + QString::fromLatin1(ext);
            QString src = Actual(name);
            // a backup that silently misses a file is no backup
            if (!src.isEmpty() && !files_.Copy(src, InBackup(name)))
                throw qv::Exception(name + QStringLiteral(" konnte nicht gesichert werden"));
        }
    log_ << QStringLiteral("Backup-Dateien erfolgreich angelegt.");
}

// The new tables are filled by the copy; a failed attempt puts them back
// empty so the next attempt starts from the same files.
void Reorganisation::KeepEmptyNewTables()
{
    for (const char* table : {"sportler_neu", "units_neu"})
        for (const char* ext : kTableExts) {
            QString name = QString::fromLatin1(table) + QString::fromLatin1(ext);
            QString src = Actual(name);
            if (src.isEmpty())
                continue;
            if (!files_.Copy(src, InBackup(name)))
                throw qv::Exception(name + QStringLiteral(" konnte nicht gesichert werden"));
            // Kept as backup copy -> table path, the name that RollBack restores once the renames
            // are undone.
            emptyCopies_.push_back({InBackup(name), src});
        }
}

void Reorganisation::RenameTable(const QString& from, const QString& to)
{
    LetGoOfFiles();
    // Each extension is renamed on its own; a failure throws with the earlier ones already in
    // renamed_ for RollBack.
    for (const char* e : kTableExts) {
        QString ext = QString::fromLatin1(e);
        QString src = Actual(from + ext);
        if (src.isEmpty())
            continue;
        QString dst = InFolder(to + ext);
        // Rename refuses an existing target, so a leftover sportler_alt.db ends the conversion
        // here.
        if (!files_.Rename(src, dst))
            throw qv::Exception(from + ext + QStringLiteral(" konnte nicht umbenannt werden"));
        renamed_.push_back({src, dst});
        files_.Renamed(++renameCount_, src, dst);
    }
}

void Reorganisation::CopyRuns(int64_t newKey)
{
    TQuery* runs = dm_.Query2;
    TQuery* target = dm_.Units_NeuQuery;
    static const char* const kColumns[] = {"Datum",    "Nummer",   "Bem",      "Datenfeld", "Distanz1", "Distanz2",
                                           "Distanz3", "Distanz4", "Distanz5", "Zeit1",     "Zeit2",    "Zeit3",
                                           "Zeit4",    "Zeit5",    "BA",       "flZeit1",   "flZeit2",  "flZeit3",
                                           "flZeit4",  "flZeit5"};
    // The caller has opened the run query on the old athlete's rows and moved it to the first;
    // each row becomes one new row whose REF_ID is the new athlete's key.
    for (; !runs->Eof(); runs->Next()) {
        QCoreApplication::processEvents();
        target->Insert();
        target->FieldByName(QStringLiteral("REF_ID"))->SetAsInteger(newKey);
        // the blob travels as its bytes, untouched
        for (const char* c : kColumns) {
            QString name = QString::fromLatin1(c);
            target->FieldByName(name)->SetValue(runs->FieldByName(name)->Value());
        }
        target->Post();
    }
}

void Reorganisation::CopyAthlete(TQuery* oldAthletes)
{
    TQuery* athletes = dm_.Query1;
    athletes->Insert();
    // by position: ID is given by the table, Bemerkun2 lands in Bemerkung2, Gruppe stays empty
    for (int i = 0; i < 7; ++i) {
        qv::TField* to = athletes->Field(i);
        if (to->FieldName().compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0)
            to->SetValue(oldAthletes->Field(i)->Value());
    }
    athletes->Post();
}

// Runs after sportler has been swapped, so the queries are closed and reopened onto the renamed
// files.
void Reorganisation::CopyData()
{
    TQuery* old = dm_.Sportler_AltQuery;
    TQuery* runs = dm_.Query2;
    // read afresh: rows read before the swap belong to other files; the run
    // list is read per athlete below
    for (TQuery* q : {old, dm_.Query1, runs, dm_.Units_NeuQuery})
        q->Close();
    for (TQuery* q : {old, dm_.Query1, dm_.Units_NeuQuery})
        q->Open();
    old->First();
    for (; !old->Eof(); old->Next()) {
        const int64_t oldKey = old->FieldByName(QStringLiteral("ID"))->AsInteger();
        if (form_) {
            form_->Label1->setText(old->FieldByName(QStringLiteral("Name"))->AsString() + QChar(',') +
                                   old->FieldByName(QStringLiteral("Vorname"))->AsString());
            // Set per athlete; the value rises after each athlete, so with 12 athletes Label2
            // reads 0/12 for the first and 1/12 for the second.
            form_->ProgressBar1->setMaximum(old->RecordCount());
            form_->Label2->setText(QStringLiteral("%1/%2").arg(form_->ProgressBar1->value()).arg(form_->ProgressBar1->maximum()));
        }
        QCoreApplication::processEvents();

        CopyAthlete(old);
        // The key the table gave the posted row; the athlete's runs are written under it.
        const int64_t newKey = dm_.Query1->FieldByName(QStringLiteral("ID"))->AsInteger();

        runs->SQL.Clear();
        // units has not yet been swapped here, so these are the old run rows of oldKey.
        runs->SQL.Add(QStringLiteral("select * from units.db"));
        runs->SQL.Add(QStringLiteral("where REF_ID = ") + QString::number(oldKey));
        runs->Open();
        runs->First();
        if (form_)
            form_->ProgressBar1->setValue(form_->ProgressBar1->value() + 1);
        CopyRuns(newKey);
    }
}

// Returns true at once when nothing was renamed. A failed rename back leaves the empty copies
// untouched and returns false. Example: failing in CopyData undoes sportler -> sportler_neu, then
// sportler_alt -> sportler, and then copies the empty sportler_neu files back over the filled
// ones.
bool Reorganisation::RollBack(const QString& error)
{
    log_ << QStringLiteral("Reorganisation abgebrochen: ") + error;
    if (renamed_.empty())
        return true;
    LetGoOfFiles();
    bool whole = true;
    for (auto m = renamed_.rbegin(); m != renamed_.rend(); ++m)
        if (!files_.Rename(m->to, m->from)) {
            whole = false;
            log_ << QFileInfo(m->to).fileName() + QStringLiteral(" konnte nicht zurückbenannt werden");
        }
    if (!whole) {
        // the empty copies stay in the backup folder for the repair
        log_ << QStringLiteral("Die Dateien konnten nicht vollständig zurückbenannt werden.");
        return false;
    }
    for (const Move& c : emptyCopies_)
        if (!files_.Copy(c.from, c.to)) {
            whole = false;
            log_ << QFileInfo(c.to).fileName() + QStringLiteral(" konnte nicht wiederhergestellt werden");
        }
    if (whole)
        log_ << QStringLiteral("Die umbenannten Dateien wurden zurückbenannt.");
    return whole;
}

// Added to the log of the folder, so an earlier attempt's lines stay.
void Reorganisation::SaveLog()
{
    // Lines go in UTF-8 with CRLF endings after whatever the file already holds.
    QFile f(InBackup(QStringLiteral("logfile.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw qv::Exception(QStringLiteral("logfile.txt konnte nicht geschrieben werden"));
    QByteArray data;
    for (const QString& l : log_)
        data += l.toUtf8() + "\r\n";
    // A short write or a failed flush counts as failure.
    if (f.write(data) != data.size() || !f.flush())
        throw qv::Exception(QStringLiteral("logfile.txt konnte nicht geschrieben werden"));
}

void Reorganisation::Run()
{
    if (form_) {
        form_->ProgressBar1->setValue(0);
        form_->Label1->clear();
        form_->Label2->clear();
        form_->show();
        QCoreApplication::processEvents();
    }
    TQuery* athletes = dm_.Query1;
    TQuery* runs = dm_.Query2;
    // The scroll handlers are off during the conversion and put back afterwards, whether it
    // succeeded or not.
    qv::TDataSetNotifyEvent athleteScroll = athletes->AfterScroll;
    qv::TDataSetNotifyEvent runScroll = runs->AfterScroll;
    athletes->AfterScroll = nullptr;
    runs->AfterScroll = nullptr;

    // The error is held so that cleanup and the log run before it is thrown again.
    std::exception_ptr failure;
    try {
        MakeBackup();
        KeepEmptyNewTables();
        RenameTable(QStringLiteral("sportler"), QStringLiteral("sportler_alt"));
        RenameTable(QStringLiteral("sportler_neu"), QStringLiteral("sportler"));
        CopyData();
        RenameTable(QStringLiteral("units"), QStringLiteral("units_alt"));
        RenameTable(QStringLiteral("units_neu"), QStringLiteral("units"));
        log_ << QStringLiteral("Reorganisation erfolgreich abgeschlossen");
    } catch (...) {
        failure = std::current_exception();
    }

    // In every case from here on.
    runs->SQL.Clear();
    runs->SQL.Add(QStringLiteral("select * from units"));
    athletes->AfterScroll = athleteScroll;
    runs->AfterScroll = runScroll;
    for (TQuery* q : {athletes, runs, dm_.Sportler_AltQuery, dm_.Units_NeuQuery})
        q->Close();
    bool restored = true;
    // Without the Backup folder nothing was touched, so there is nothing to undo.
    if (failure && backupMade_)
        restored = RollBack(ErrorText(failure));
    // the empty tables' copies are only kept while they may still be needed
    if (restored)
        for (const Move& c : emptyCopies_)
            files_.Remove(c.from);
    try {
        SaveLog();
    } catch (const qv::Exception& e) {
        // the conversion's own error is the one to show; a finished
        // conversion is not undone for a missing log
        if (!failure)
            qv::ShowMessage(e.Message());
    }
    if (form_)
        form_->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// Returns false without change when ZaehleFelder has 8 columns or the folder has no
// sportler_neu.db (in any case). Returns true after a successful conversion; Run's errors pass on
// to the caller. A null `files` means the plain file operations.
bool ReorganizeDatabase(TDatamodule1& dm, const QString& dataFolder, TForm8* progress, TReorgFiles* files)
{
    TReorgFiles plain;
    TReorgFiles& ops = files ? *files : plain;

    dm.ZaehleFelder->Open();
    const int columns = dm.ZaehleFelder->FieldCount();
    dm.ZaehleFelder->Close();
    if (columns == 8)
        return false;
    const QString folder = QDir::cleanPath(dataFolder) + QChar('/');
    if (TableFileIn(ops, folder, QStringLiteral("sportler_neu.db")).isEmpty())
        return false;

    Reorganisation(dm, folder, progress, ops).Run();
    return true;
}
