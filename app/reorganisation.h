#pragma once
// The one-time conversion of an old data folder (athletes without a group
// column) with a backup, and its small progress window.
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class TDataModule;

// The small window "Reorganisation" that follows the copy of the athletes.
class TReorganisationProgress : public QWidget {
    Q_OBJECT
public:
    explicit TReorganisationProgress(QWidget* parent = nullptr);

    QLabel* AthleteLabel = nullptr;  // the athlete being copied
    QProgressBar* Progress = nullptr;
    QLabel* CountLabel = nullptr;    // position / count
};

// The file operations of the conversion. Tests replace them to make a step fail.
class TReorgFiles {
public:
    virtual ~TReorgFiles() = default;
    virtual bool Exists(const QString& path);
    // False when the folder exists already or cannot be made.
    virtual bool CreateDir(const QString& path);
    // Replaces an older `to` whole; reads only a regular file, without waiting.
    virtual bool Copy(const QString& from, const QString& to);
    // Waits until the file's contents are on the disk; needs no write access.
    virtual bool Flush(const QString& path);
    // Never replaces an existing `to`.
    virtual bool Rename(const QString& from, const QString& to);
    virtual bool Remove(const QString& path);
    // Rolls the journal the engine left beside the table file back into it
    // (a write cut off by a crash). True when no journal is left.
    virtual bool RollBackJournal(const QString& path);
    // Runs after each rename that took place (n counts from 1); may raise.
    virtual void Renamed(int n, const QString& from, const QString& to);
};

// Converts a data folder whose "sportler" has the old 7 columns, when the
// new empty "sportler_neu" is supplied beside it: backup into "Backup",
// swap the athlete table, copy athletes and runs with their new keys, swap
// the run table. Returns false at once when there is nothing to do. A
// failure renames back what was renamed, restores the empty new tables,
// logs it and raises; the backup folder stays, marked as the attempt's own,
// and the next start uses it again. A "Backup" folder that is not such an
// attempt's (a finished conversion's, a user's) stops the conversion with a
// message that says what to do. `progress` may be null.
// The data module's queries must already point at `dataFolder`. Call it
// before missing tables are created: a folder whose conversion was cut off
// lacks a table file until it is put back here.
bool ReorganizeDatabase(TDataModule& dm, const QString& dataFolder, TReorganisationProgress* progress,
                        TReorgFiles* files = nullptr);
