// The reorganisation: backup, journalled renames, the copy and its undo.
#include "app/reorganisation.h"

#include "app/data_module.h"
#include "app/resource_strings.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <exception>
#include <limits>
#include <sqlite3.h>
#include <utility>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

using qv::TQuery;

TReorganisationProgress::TReorganisationProgress(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ReorganisationProgress"));
    setWindowTitle(SReorganisation());
    AthleteLabel = new QLabel(this);
    AthleteLabel->setObjectName(QStringLiteral("AthleteLabel"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    Progress->setGeometry(10, 32, 320, 17);
    AthleteLabel->setGeometry(10, 10, Progress->width(), 17);
    CountLabel->setGeometry(10, 55, 120, 17);
    Progress->setRange(0, 1);
    Progress->setValue(0);
    setFixedSize(Progress->width() + 20, 82);
}

namespace {

// What the engine may keep beside a table file "<name>.db" while it writes.
// They belong to that file alone: beside another one the engine would replay
// them into it.
const char* const kEngineFiles[] = {"-journal", "-wal", "-shm"};

bool HasEngineFiles(const QString& path)
{
    for (const char* s : kEngineFiles)
        if (QFileInfo::exists(path + QString::fromLatin1(s)))
            return true;
    return false;
}

} // namespace

bool TReorgFiles::Exists(const QString& path) { return QFileInfo::exists(path); }

bool TReorgFiles::CreateDir(const QString& path) { return !QFileInfo::exists(path) && QDir().mkdir(path); }

bool TReorgFiles::Copy(const QString& from, const QString& to)
{
    // Read without waiting and only from a regular file (a fifo or a device
    // in a table's place must not hold the start), never past the size the
    // file had when opened, in blocks; written aside and put in place whole,
    // and on the disk before it counts: a copy that a power loss can empty
    // is no backup.
    qv::TRegularFile in;
    if (in.Open(from) != qv::FileStatus::Ok)
        return false;
    qv::TRegularFileWriter out;
    if (!out.Open(to))
        return false;
    constexpr qint64 kBlock = 1 << 20;
    const qint64 size = in.Size();
    for (qint64 at = 0; at < size;) {
        qv::FileStatus st = qv::FileStatus::Ok;
        const QByteArray block = in.ReadAt(at, std::min(kBlock, size - at), &st);
        if (st != qv::FileStatus::Ok || block.isEmpty())
            return false;  // cut short while copied
        if (!out.Write(block.constData(), block.size()))
            return false;
        at += block.size();
    }
    return out.Commit();
}

bool TReorgFiles::Flush(const QString& path)
{
#ifdef Q_OS_UNIX
    // read access is enough, and all a read-only table gives; opened
    // without waiting, and only a regular file is waited for
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool TReorgFiles::Rename(const QString& from, const QString& to)
{
    // a plain rename would silently replace an existing target
    if (QFileInfo::exists(to))
        return false;
    return QFile::rename(from, to);
}

bool TReorgFiles::Remove(const QString& path) { return QFile::remove(path); }

bool TReorgFiles::RollBackJournal(const QString& path)
{
    // the engine would wait on a fifo for good
    if (qv::TRegularFile().Open(path) != qv::FileStatus::Ok)
        return false;
    // the engine rolls a journal nobody holds back on the first read
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return !HasEngineFiles(path);
}

void TReorgFiles::Renamed(int, const QString&, const QString&) {}

namespace {

// A table is its ".db" file; ".mb" and ".px" files travel with it when there are any.
const char* const kTableExts[] = {".db", ".mb", ".px"};

const QString kBackupDir = QStringLiteral("Backup");
// Names every rename before it happens; while it exists the conversion is
// not finished, and the next start puts the folder back first.
const QString kJournal = QStringLiteral("Backup/reorg-journal.txt");
const QString kLog = QStringLiteral("Backup/logfile.txt");
// Marks the backup folder as one this program made for an attempt that has
// not finished: the next attempt reuses the folder instead of stopping at it.
// A finished conversion removes it, so its backup is never overwritten.
const QString kAttemptMark = QStringLiteral("Backup/reorg-attempt.txt");

// The last lines an attempt that was taken back leaves in the log (also in a
// folder from a version that did not mark its attempts yet).
bool LogEndsWithTakenBackAttempt(const QString& log)
{
    const qv::TFileRead r = qv::ReadRegularFile(log, 16 * 1024 * 1024);
    if (r.status != qv::FileStatus::Ok)
        return false;
    const QStringList lines = QString::fromUtf8(r.bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return false;
    const QString last = lines.last();
    return last == QStringLiteral("Die umbenannten Dateien wurden zurückbenannt.")
           || last.startsWith(QStringLiteral("Reorganisation abgebrochen: "));
}

QString BackupNotCreatable(const QString& folder)
{
    return QStringLiteral("BackupDirectory fehlgeschlagen\n\nDer Ordner \"Backup\" (")
           + QDir::toNativeSeparators(folder + kBackupDir)
           + QStringLiteral(") lässt sich nicht anlegen. Sorgen Sie dafür, dass der Datenordner beschreibbar ist und "
                            "Platz hat, und starten Sie das Programm neu: dann werden die Tabellen umgestellt.");
}

// A table file the backup could not copy; nothing has been renamed yet.
QString NotBackedUp(const QString& name, const QString& path)
{
    return name + QStringLiteral(" konnte nicht gesichert werden\n\nDie Tabellen sind unverändert. Die Datei ")
           + QDir::toNativeSeparators(path)
           + QStringLiteral(" muss eine gewöhnliche, lesbare Datei sein, die kein anderes Programm gerade schreibt, "
                            "und im Datenordner muss Platz für die Sicherung sein. Beheben Sie das und starten Sie das "
                            "Programm neu: dann werden die Tabellen umgestellt.");
}

// What the user does when an existing backup folder stops the conversion.
QString BackupInTheWay(const QString& folder)
{
    return QStringLiteral("BackupDirectory fehlgeschlagen\n\nIm Datenordner gibt es schon einen Ordner \"Backup\" (")
           + QDir::toNativeSeparators(folder + kBackupDir)
           + QStringLiteral("), der nicht von einem abgebrochenen Versuch dieses Programms stammt; er wird nicht "
                            "überschrieben. Benennen Sie ihn um oder verschieben Sie ihn an einen anderen Ort und "
                            "starten Sie das Programm neu: dann werden die Tabellen umgestellt.");
}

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
    return qv::FindFileNoCase(folder, file);
}

// File names relative to the data folder, so a moved folder still recovers.
struct Move {
    QString from, to;
};

struct Journal {
    std::vector<Move> renames; // in the order they were started
    std::vector<Move> copies;  // empty new table kept in the backup -> its file
};

void AppendLines(const QString& path, const QStringList& lines, bool durable)
{
    QByteArray data;
    for (const QString& l : lines)
        data += l.toUtf8() + "\r\n";
    const auto fail = [&path]() {
        throw qv::Exception(QFileInfo(path).fileName() + QStringLiteral(" konnte nicht geschrieben werden"));
    };
    // Opened without waiting and only as a regular file: a fifo in its
    // place must neither hold the program nor take the lines.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        fail();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail();
    }
    // an earlier text cut off in its last line keeps it: ours start on a line of their own
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        data.prepend("\r\n");
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    if (ok && durable)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        fail();
}

// The log gets this attempt's lines after the earlier ones, written whole
// beside it and put in place in one step: a log is never left cut short, and
// something that is not a regular file in its place is left as it is.
void AddToLog(const QString& path, const QStringList& lines)
{
    const QString name = QFileInfo(path).fileName();
    const qv::TFileRead old = qv::ReadRegularFile(path, 16 * 1024 * 1024);
    const QString notFile = name + QStringLiteral(" konnte nicht geschrieben werden: keine reguläre Datei");
    if (old.status == qv::FileStatus::NotRegular)
        throw qv::Exception(notFile);
    if (old.status != qv::FileStatus::Ok && old.status != qv::FileStatus::Missing)
        throw qv::Exception(name + QStringLiteral(" konnte nicht gelesen werden"));
    QByteArray data = old.bytes;
    // an earlier text cut off in its last line keeps it: ours start on a line of their own
    if (!data.isEmpty() && !data.endsWith('\n'))
        data += "\r\n";
    for (const QString& l : lines)
        data += l.toUtf8() + "\r\n";
    const qv::TFileWrite w = qv::WriteRegularFile(path, data);
    if (w.notRegular)
        throw qv::Exception(notFile);
    if (!w.ok)
        throw qv::Exception(name + QStringLiteral(" konnte nicht geschrieben werden"));
}

Journal ReadJournal(const QString& path)
{
    Journal j;
    const qv::TFileRead r = qv::ReadRegularFile(path, 16 * 1024 * 1024);
    if (r.status != qv::FileStatus::Ok)
        throw qv::Exception(QFileInfo(path).fileName() + QStringLiteral(" konnte nicht gelesen werden"));
    QString text = QString::fromUtf8(r.bytes);
    // a line cut off by the interruption names nothing that happened
    const qsizetype end = text.lastIndexOf(QStringLiteral("\r\n"));
    text = end < 0 ? QString() : text.left(end);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& l : lines) {
        const QStringList parts = l.split(QChar('\t'));
        if (parts.size() != 3)
            continue;
        if (parts[0] == QStringLiteral("rename"))
            j.renames.push_back({parts[1], parts[2]});
        else if (parts[0] == QStringLiteral("copy"))
            j.copies.push_back({parts[1], parts[2]});
    }
    return j;
}

// Lets go of the table files and rolls every journal the engine left in the
// folder back into its file, under the name the file has now: a write cut off
// by a crash is taken back before any file is copied or renamed.
void SettleTableFiles(TReorgFiles& files, const QString& folder)
{
    qv::Database::ForFolder(folder).DetachAll();
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& name : entries)
        for (const char* s : {"-journal", "-wal"}) {
            const QString suffix = QString::fromLatin1(s);
            if (!name.endsWith(suffix))
                continue;
            const QString table = folder + name.chopped(suffix.size());
            if (files.Exists(table))
                files.RollBackJournal(table);
        }
}

// Renames a table file with whatever the engine still keeps beside it, those
// first: cut off in between, no file ever has another one's journal.
bool RenameWithEngineFiles(TReorgFiles& files, const QString& from, const QString& to)
{
    for (const char* s : kEngineFiles) {
        const QString suffix = QString::fromLatin1(s);
        if (files.Exists(from + suffix) && !files.Rename(from + suffix, to + suffix))
            return false;
    }
    return files.Rename(from, to);
}

// Puts back, newest first, every journalled rename that the files show as
// done (target there, source gone), then the empty new tables. Judging by the
// files also covers a rename the interruption hit and an undo that was itself
// cut short. True when the folder is back as it was.
bool UndoRenames(TReorgFiles& files, const QString& folder, const Journal& j, QStringList& log)
{
    SettleTableFiles(files, folder);
    bool whole = true;
    for (auto m = j.renames.rbegin(); m != j.renames.rend(); ++m) {
        if (!files.Exists(folder + m->to) || files.Exists(folder + m->from))
            continue;
        if (!RenameWithEngineFiles(files, folder + m->to, folder + m->from)) {
            whole = false;
            log << m->to + QStringLiteral(" konnte nicht zurückbenannt werden");
        }
    }
    if (!whole) {
        // the empty copies stay in the backup folder for the repair
        log << QStringLiteral("Die Dateien konnten nicht vollständig zurückbenannt werden.");
        return false;
    }
    for (const Move& c : j.copies) {
        // the clean copy replaces the file, and so what was kept for its writes
        bool ok = true;
        for (const char* s : kEngineFiles) {
            const QString kept = folder + c.to + QString::fromLatin1(s);
            if (files.Exists(kept) && !files.Remove(kept))
                ok = false;
        }
        if (!ok || !files.Copy(folder + c.from, folder + c.to)) {
            whole = false;
            log << c.to + QStringLiteral(" konnte nicht wiederhergestellt werden");
        }
    }
    if (whole)
        log << QStringLiteral("Die umbenannten Dateien wurden zurückbenannt.");
    return whole;
}

// Drops the journal and the copies only it needed. False when the journal stays.
bool DropJournal(TReorgFiles& files, const QString& folder, const Journal& j)
{
    if (files.Exists(folder + kJournal) && !files.Remove(folder + kJournal))
        return false;
    for (const Move& c : j.copies)
        files.Remove(folder + c.from);
    return true;
}

// The backup folder belongs to an attempt that did not finish. A mark that
// cannot be written leaves the log, which says the same.
void MarkAttempt(const QString& folder)
{
    try {
        AppendLines(folder + kAttemptMark, {QStringLiteral("Reorganisation begonnen, nicht abgeschlossen")}, true);
    } catch (const qv::Exception&) {
    }
}

// A conversion cut off by a crash or a power loss left its journal: the
// folder is put back as it was before that attempt.
void RecoverInterrupted(TReorgFiles& files, const QString& folder)
{
    if (!files.Exists(folder + kJournal)) {
        // Copies of the empty new tables serve only the journal's undo; a
        // conversion cut off right after it counted as done leaves them.
        for (const char* table : {"sportler_neu", "units_neu"})
            for (const char* ext : kTableExts) {
                const QString copy = folder + kBackupDir + QChar('/') + QString::fromLatin1(table) + QString::fromLatin1(ext);
                if (files.Exists(copy))
                    files.Remove(copy);
            }
        return;
    }
    Journal j = ReadJournal(folder + kJournal);
    QStringList log{QStringLiteral("Abgebrochene Reorganisation wird zurückgenommen.")};
    bool whole = UndoRenames(files, folder, j, log) && DropJournal(files, folder, j);
    AddToLog(folder + kLog, log);
    if (!whole)
        throw qv::Exception(
            QStringLiteral("Die abgebrochene Reorganisation konnte nicht zurückgenommen werden.\n\nDie alten Tabellen "
                           "sind im Ordner %1 gesichert, was fehlt steht in %2. Sorgen Sie dafür, dass der Datenordner "
                           "%3 beschreibbar ist und Platz hat, schließen Sie andere Programme, die seine Dateien "
                           "benutzen, und starten Sie das Programm neu.")
                .arg(QDir::toNativeSeparators(folder + kBackupDir), QDir::toNativeSeparators(folder + kLog),
                     QDir::toNativeSeparators(folder)));
    MarkAttempt(folder);
}

class Reorganisation {
public:
    Reorganisation(TDataModule& dm, const QString& folder, TReorganisationProgress* progress, TReorgFiles& files)
        : dm_(dm), folder_(folder), progress_(progress), files_(files)
    {
    }

    void Run();

private:
    QString InBackup(const QString& file) const { return kBackupDir + QChar('/') + file; }
    // The table file's name as it is spelled in the folder, empty when there is none.
    QString Actual(const QString& file) const;
    void LetGoOfFiles() { SettleTableFiles(files_, folder_); }
    void Note(const QString& kind, const Move& m);

    // The folder "Backup" exists and holds what an attempt of this program
    // that did not finish left there (or nothing).
    bool BackupOfAnUnfinishedAttempt() const;
    void MakeBackup();
    void KeepEmptyNewTables();
    void RenameTable(const QString& from, const QString& to);
    void CopyData();
    void FlushNewTables();
    void Commit();
    // True when the folder is back as it was.
    bool RollBack(const QString& error);
    void SaveLog();

    TDataModule& dm_;
    QString folder_;
    TReorganisationProgress* progress_;
    TReorgFiles& files_;
    QStringList log_;
    bool backupMade_ = false;
    Journal journal_;
    int renameCount_ = 0;
};

QString Reorganisation::Actual(const QString& file) const
{
    QString path = TableFileIn(files_, folder_, file);
    return path.isEmpty() ? path : QFileInfo(path).fileName();
}

void Reorganisation::Note(const QString& kind, const Move& m)
{
    AppendLines(folder_ + kJournal, {kind + QChar('\t') + m.from + QChar('\t') + m.to}, true);
}

bool Reorganisation::BackupOfAnUnfinishedAttempt() const
{
    const QString dir = folder_ + kBackupDir;
    const QFileInfo info(dir);
    if (!info.isDir() || info.isSymLink())
        return false;
    // empty: made by an attempt cut off before it wrote its mark; nothing to lose
    if (QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return true;
    return files_.Exists(folder_ + kAttemptMark) || LogEndsWithTakenBackAttempt(folder_ + kLog);
}

void Reorganisation::MakeBackup()
{
    log_ << QStringLiteral("Backup-Dateien werden angelegt.");
    if (!files_.CreateDir(folder_ + kBackupDir)) {
        const QFileInfo there(folder_ + kBackupDir);
        const bool exists = there.exists() || there.isSymLink();
        if (!exists || !BackupOfAnUnfinishedAttempt()) {
            log_ << QStringLiteral("Verzeichnis \\Backup konnte nicht angelegt werden");
            throw qv::Exception(exists ? BackupInTheWay(folder_) : BackupNotCreatable(folder_));
        }
        log_ << QStringLiteral("Der Ordner Backup eines abgebrochenen Versuchs wird wiederverwendet.");
    }
    // before anything is copied into it
    AppendLines(folder_ + kAttemptMark, {QStringLiteral("Reorganisation begonnen, nicht abgeschlossen")}, true);
    backupMade_ = true;
    LetGoOfFiles();
    for (const char* table : {"sportler", "units"})
        for (const char* ext : kTableExts) {
            QString name = QString::fromLatin1(table) + QString::fromLatin1(ext);
            QString src = Actual(name);
            // a backup that silently misses a file is no backup, nor one of a
            // file whose last write could not be taken back
            if (!src.isEmpty() && (HasEngineFiles(folder_ + src) || !files_.Copy(folder_ + src, folder_ + InBackup(name))))
                throw qv::Exception(NotBackedUp(name, folder_ + src));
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
            Move copy{InBackup(name), src};
            if (HasEngineFiles(folder_ + src) || !files_.Copy(folder_ + copy.to, folder_ + copy.from))
                throw qv::Exception(NotBackedUp(name, folder_ + src));
            journal_.copies.push_back(copy);
            Note(QStringLiteral("copy"), copy);
        }
}

void Reorganisation::RenameTable(const QString& from, const QString& to)
{
    LetGoOfFiles();
    for (const char* e : kTableExts) {
        QString ext = QString::fromLatin1(e);
        QString src = Actual(from + ext);
        if (src.isEmpty())
            continue;
        Move m{src, to + ext};
        // a journal that could not be rolled back means the file is in use;
        // one beside the target would be replayed into it
        if (HasEngineFiles(folder_ + m.from) || HasEngineFiles(folder_ + m.to))
            throw qv::Exception(from + ext + QStringLiteral(" konnte nicht umbenannt werden"));
        Note(QStringLiteral("rename"), m);
        journal_.renames.push_back(m);
        if (!files_.Rename(folder_ + m.from, folder_ + m.to))
            throw qv::Exception(from + ext + QStringLiteral(" konnte nicht umbenannt werden"));
        files_.Renamed(++renameCount_, folder_ + m.from, folder_ + m.to);
    }
}

void Reorganisation::FlushNewTables()
{
    LetGoOfFiles();
    for (const char* table : {"sportler.db", "units_neu.db"}) {
        QString name = Actual(QString::fromLatin1(table));
        if (!name.isEmpty() && !files_.Flush(folder_ + name))
            throw qv::Exception(QString::fromLatin1(table) + QStringLiteral(" konnte nicht geschrieben werden"));
    }
}

// Once the journal is gone the conversion counts as done.
void Reorganisation::Commit()
{
    // the mark first: cut off in between, the journal makes the next start
    // take the attempt back, and that marks the folder again
    if (files_.Exists(folder_ + kAttemptMark) && !files_.Remove(folder_ + kAttemptMark))
        throw qv::Exception(QStringLiteral("reorg-attempt.txt konnte nicht gelöscht werden"));
    if (!files_.Remove(folder_ + kJournal))
        throw qv::Exception(QStringLiteral("reorg-journal.txt konnte nicht gelöscht werden"));
    for (const Move& c : journal_.copies)
        files_.Remove(folder_ + c.from);
}

namespace {

// The run columns carried over by name; Ref_ID takes the athlete's new key.
const char* const kRunColumns[] = {"Datum",    "Nummer",   "Bem",      "Datenfeld", "Distanz1", "Distanz2",
                                   "Distanz3", "Distanz4", "Distanz5", "Zeit1",     "Zeit2",    "Zeit3",
                                   "Zeit4",    "Zeit5",    "BA",       "flZeit1",   "flZeit2",  "flZeit3",
                                   "flZeit4",  "flZeit5"};

// The first 7 columns of the old athlete table go by position into the new
// one: ID is given by the table, Bemerkun2 lands in Bemerkung2, Gruppe stays
// empty. Returns the old and the new column lists, quoted.
std::pair<QStringList, QStringList> AthleteColumns(const QStringList& from, const QStringList& to)
{
    std::pair<QStringList, QStringList> cols;
    for (int i = 0; i < 7 && i < from.size() && i < to.size(); ++i)
        if (to[i].compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0) {
            cols.first << qv::QuoteName(from[i]);
            cols.second << qv::QuoteName(to[i]);
        }
    return cols;
}

QString Text(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
}

// Drops the key table the copy keeps on the connection, however the copy ends.
class KeyTable {
public:
    explicit KeyTable(qv::Database& db) : db_(db)
    {
        Drop();
        db_.Exec(QStringLiteral("CREATE TEMP TABLE qv_reorg_keys (pos INTEGER PRIMARY KEY, old INTEGER NOT NULL, "
                                "new INTEGER NOT NULL)"));
    }
    ~KeyTable() { Drop(); }

private:
    void Drop() { sqlite3_exec(db_.Handle(), "DROP TABLE IF EXISTS temp.qv_reorg_keys", nullptr, nullptr, nullptr); }
    qv::Database& db_;
};

} // namespace

// The copy runs as a few statements per block of athletes, each block one
// transaction: the athletes one by one (each new key noted beside its old
// one), then all their runs at once, joined to their new keys. Between blocks
// the progress window moves.
void Reorganisation::CopyData()
{
    // rows the queries read before the swap belong to other files
    for (TQuery* q : {dm_.Sportler_AltQuery, dm_.Athletes, dm_.Runs, dm_.Units_NeuQuery})
        q->Close();
    qv::Database& db = qv::Database::ForFolder(folder_);
    const qv::AttachedTable oldAthletes = db.AttachTable(QStringLiteral("sportler_alt"));
    const qv::AttachedTable athletes = db.AttachTable(QStringLiteral("sportler"));
    const qv::AttachedTable oldRuns = db.AttachTable(QStringLiteral("units"));
    const qv::AttachedTable runs = db.AttachTable(QStringLiteral("units_neu"));
    // The copy goes into files that any failure replaces by their empty
    // copies, so a commit need not wait for the disk; the files are flushed
    // as a whole before the run table is swapped.
    for (const qv::AttachedTable* t : {&athletes, &runs})
        db.Exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(qv::QuoteName(t->schema)));
    KeyTable keys(db);

    const auto [from, to] = AthleteColumns(db.Columns(oldAthletes), db.Columns(athletes));
    QStringList params;
    for (int i = 1; i <= to.size(); ++i)
        params << QStringLiteral("?%1").arg(i);
    QStringList runCols;
    for (const char* c : kRunColumns)
        runCols << qv::QuoteName(QString::fromLatin1(c));

    int total = 0;
    {
        qv::Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(oldAthletes.Qualified()));
        if (count.Step(QString()))
            total = sqlite3_column_int(count.get(), 0);
    }
    // in table order, as the old list reads them
    qv::Statement read(db, QStringLiteral("SELECT rowid, \"ID\", \"Name\", \"Vorname\", %1 FROM %2 WHERE rowid > ?1 "
                                          "ORDER BY rowid LIMIT ?2")
                               .arg(from.join(QStringLiteral(", ")), oldAthletes.Qualified()));
    qv::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING \"ID\"")
                                 .arg(athletes.Qualified(), to.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    qv::Statement note(db, QStringLiteral("INSERT INTO temp.qv_reorg_keys (pos, old, new) VALUES (?1, ?2, ?3)"));
    // each athlete's runs in their table order, the athletes in theirs
    qv::Statement copy(db, QStringLiteral("INSERT INTO %1 (\"Ref_ID\", %2) SELECT k.new, u.%3 FROM temp.qv_reorg_keys AS k "
                                          "JOIN %4 AS u ON u.\"Ref_ID\" = k.old WHERE k.pos BETWEEN ?1 AND ?2 "
                                          "ORDER BY k.pos, u.rowid")
                               .arg(runs.Qualified(), runCols.join(QStringLiteral(", ")),
                                    runCols.join(QStringLiteral(", u.")), oldRuns.Qualified()));

    // about a hundred steps of the progress bar, whatever the size
    const int block = std::max(1, (total + 99) / 100);
    if (progress_ && total > 0)
        progress_->Progress->setMaximum(total);
    sqlite3_int64 lastRowid = std::numeric_limits<sqlite3_int64>::min();
    int pos = 0;
    for (;;) {
        qv::Transaction transaction(db);
        const int first = pos + 1;
        QString name;
        sqlite3_bind_int64(read.get(), 1, lastRowid);
        sqlite3_bind_int(read.get(), 2, block);
        while (read.Step(QStringLiteral("sportler_alt.db"))) {
            lastRowid = sqlite3_column_int64(read.get(), 0);
            name = Text(read.get(), 2) + QChar(',') + Text(read.get(), 3);
            for (int i = 0; i < to.size(); ++i)
                sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(read.get(), 4 + i));
            if (!insert.Step(QStringLiteral("sportler.db")))
                throw qv::EDBEngineError(qv::dbeGeneral, QStringLiteral("Allgemeiner Fehler der Datenbank"),
                                         QStringLiteral("sportler.db: kein Schlüssel für einen neuen Sportler"));
            sqlite3_bind_int(note.get(), 1, ++pos);
            sqlite3_bind_int64(note.get(), 2, sqlite3_column_int64(read.get(), 1));
            sqlite3_bind_int64(note.get(), 3, sqlite3_column_int64(insert.get(), 0));
            sqlite3_reset(insert.get());
            note.Step(QString());
            sqlite3_reset(note.get());
        }
        sqlite3_reset(read.get());
        if (pos < first)
            break;  // every athlete copied
        sqlite3_bind_int(copy.get(), 1, first);
        sqlite3_bind_int(copy.get(), 2, pos);
        copy.Step(QStringLiteral("units_neu.db"));
        sqlite3_reset(copy.get());
        transaction.Commit();
        if (progress_) {
            // the last athlete of the block, counted as the copy counts it
            progress_->AthleteLabel->setText(name);
            progress_->CountLabel->setText(QStringLiteral("%1/%2").arg(pos - 1).arg(total));
            progress_->Progress->setValue(pos);
        }
        QCoreApplication::processEvents();
    }
}

bool Reorganisation::RollBack(const QString& error)
{
    log_ << QStringLiteral("Reorganisation abgebrochen: ") + error;
    const bool whole = !files_.Exists(folder_ + kJournal)
                       || (UndoRenames(files_, folder_, journal_, log_) && DropJournal(files_, folder_, journal_));
    // the next start may use the folder again
    if (whole)
        MarkAttempt(folder_);
    return whole;
}

// Added to the log of the folder, so an earlier attempt's lines stay.
void Reorganisation::SaveLog() { AddToLog(folder_ + kLog, log_); }

void Reorganisation::Run()
{
    if (progress_) {
        progress_->Progress->setValue(0);
        progress_->AthleteLabel->clear();
        progress_->CountLabel->clear();
        progress_->show();
        QCoreApplication::processEvents();
    }
    TQuery* athletes = dm_.Athletes;
    TQuery* runs = dm_.Runs;
    qv::TDataSetNotifyEvent athleteScroll = athletes->AfterScroll;
    qv::TDataSetNotifyEvent runScroll = runs->AfterScroll;
    athletes->AfterScroll = nullptr;
    runs->AfterScroll = nullptr;

    std::exception_ptr failure;
    try {
        MakeBackup();
        KeepEmptyNewTables();
        RenameTable(QStringLiteral("sportler"), QStringLiteral("sportler_alt"));
        RenameTable(QStringLiteral("sportler_neu"), QStringLiteral("sportler"));
        CopyData();
        FlushNewTables();
        RenameTable(QStringLiteral("units"), QStringLiteral("units_alt"));
        RenameTable(QStringLiteral("units_neu"), QStringLiteral("units"));
        Commit();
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
    if (failure && backupMade_)
        RollBack(ErrorText(failure));
    try {
        SaveLog();
    } catch (const qv::Exception& e) {
        // the conversion's own error is the one to show; a finished
        // conversion is not undone for a missing log
        if (!failure)
            qv::ShowMessage(e.Message());
    }
    if (progress_)
        progress_->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

bool ReorganizeDatabase(TDataModule& dm, const QString& dataFolder, TReorganisationProgress* progress,
                        TReorgFiles* files)
{
    TReorgFiles plain;
    TReorgFiles& ops = files ? *files : plain;
    const QString folder = QDir::cleanPath(dataFolder) + QChar('/');

    RecoverInterrupted(ops, folder);
    // a new folder has nothing to convert
    if (TableFileIn(ops, folder, QStringLiteral("sportler.db")).isEmpty())
        return false;
    dm.ZaehleFelder->Open();
    const int columns = dm.ZaehleFelder->FieldCount();
    dm.ZaehleFelder->Close();
    if (columns == 8)
        return false;
    if (TableFileIn(ops, folder, QStringLiteral("sportler_neu.db")).isEmpty())
        return false;

    Reorganisation(dm, folder, progress, ops).Run();
    return true;
}
