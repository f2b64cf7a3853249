// CSV export: the run lines, the save dialog and the file written whole or not at all.
#include "app/csv_export.h"

#include "app/save_folders.h"

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

using qv::TQuery;

namespace {

const QString kAthleteHeader = QStringLiteral(" ;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5");
const QString kGroupHeader = QStringLiteral("Name;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5");

// A name holding the separator, a quote or a line break would break the
// columns; only such a field is quoted.
QString CsvField(const QString& s)
{
    if (!s.contains(QChar(';')) && !s.contains(QChar('"')) && !s.contains(QChar('\n')) && !s.contains(QChar('\r')))
        return s;
    QString q = s;
    q.replace(QChar('"'), QStringLiteral("\"\""));
    return QChar('"') + q + QChar('"');
}

QString NameLine(const TQuery& athletes) { return CsvField(athletes.FieldByName(QStringLiteral("Name"))->AsString()); }

[[noreturn]] void FileError(const QString& fileName, const QString& reason)
{
    throw qv::Exception(QStringLiteral("Die Datei \u201E%1\u201C kann nicht angelegt werden: %2")
                            .arg(QDir::toNativeSeparators(fileName), reason));
}

// Calculated speeds worked out while the separator was "," would stay in
// the rows; reading the run list again brings them back to the normal form.
// A failure here does not hide an earlier one.
void RestoreRuns(TQuery* runs, std::exception_ptr& failure)
{
    try {
        if (!runs->Active())
            return;
        runs->Close();
        runs->Open();
        runs->Last();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

TCsvFileChooser CsvSaveDialog(QWidget* parent)
{
    return [parent]() -> QString {
        QFileDialog dlg(parent, QString(), SaveFolder(TSaveKind::Csv), QStringLiteral("CSV(Trennzeichen-getrennt)(*.csv)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        const QString file = dlg.selectedFiles().first();
        RememberSaveFolder(TSaveKind::Csv, file);
        return file;
    };
}

QString CsvRunLine(const TQuery& runs)
{
    auto fl = [&runs](int k) { return RunFlZeit(runs, k); };
    auto dist = [&runs](int k) { return RunDistance(runs, k); };
    return qv::Format(QStringLiteral(" ;%4.4f;%4.4f;%4.4f;%4.4f;%4.4f;%2d;%2d;%2d;%2d;%2d"),
                      {fl(1), fl(2), fl(3), fl(4), fl(5), dist(1), dist(2), dist(3), dist(4), dist(5)});
}

void SaveCsvLines(const QStringList& lines, const QString& fileName)
{
    QFileInfo fi(fileName);
    if (fi.exists() && !fi.isFile())
        FileError(fileName, QStringLiteral("es ist keine gewöhnliche Datei"));
    if (fi.exists() && !fi.isWritable())
        FileError(fileName, QStringLiteral("die Datei ist schreibgeschützt"));

    QByteArray data("\xEF\xBB\xBF");
    for (const QString& l : lines) {
        data += l.toUtf8();
        data += "\r\n";
    }
    // Written beside the target and renamed over it at the end, so a failed
    // write (a full disk too) leaves neither a half file nor a damaged older one.
    const qv::TFileWrite w = qv::WriteRegularFile(fileName, data);
    if (w.notRegular)
        FileError(fileName, QStringLiteral("es ist keine gewöhnliche Datei"));
    if (!w.ok)
        FileError(fileName, w.error);
}

void ExportAthleteCsv(TDataModule& dm, const TCsvFileChooser& chooseFile)
{
    QString fileName = chooseFile();
    if (fileName.isEmpty())
        return;
    TQuery* athletes = dm.Athletes;
    TQuery* runs = dm.Runs;
    QStringList lines;
    bool walked = false;
    std::exception_ptr failure;
    {
        qv::DecimalSeparatorScope comma(QChar(','));
        try {
            lines << kAthleteHeader;
            // Without a selected athlete the run list may still hold someone
            // else's runs: then only the header and an empty name line.
            bool any = HasAthlete(*athletes);
            lines << (any ? NameLine(*athletes) : QString());
            if (any && runs->Active()) {
                walked = true;
                for (runs->First(); !runs->Eof(); runs->Next())
                    if (runs->FieldByName(QStringLiteral("Nummer"))->AsInteger() > 0)
                        lines << CsvRunLine(*runs);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (walked)
        RestoreRuns(runs, failure);
    if (failure)
        std::rethrow_exception(failure);
    SaveCsvLines(lines, fileName);
}

void ExportGroupCsv(TDataModule& dm, const std::vector<qv::TDataSource*>& gridSources,
                    const TCsvFileChooser& chooseFile)
{
    TQuery* athletes = dm.Athletes;
    TQuery* runs = dm.Runs;
    for (qv::TDataSource* s : gridSources)
        s->SetEnabled(false);
    std::exception_ptr failure;
    {
        qv::DecimalSeparatorScope keep(qv::DecimalSeparator());
        try {
            QString fileName = chooseFile();
            if (!fileName.isEmpty()) {
                qv::SetDecimalSeparator(QChar(','));
                QStringList lines;
                lines << kGroupHeader;
                if (athletes->Active()) {
                    // every move of the athlete list reads that athlete's runs
                    for (athletes->First(); !athletes->Eof(); athletes->Next()) {
                        lines << NameLine(*athletes);
                        if (!HasAthlete(*athletes) || !runs->Active())
                            continue;
                        for (runs->First(); !runs->Eof(); runs->Next())
                            lines << CsvRunLine(*runs);
                    }
                }
                SaveCsvLines(lines, fileName);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    try {
        for (qv::TDataSource* s : gridSources)
            s->SetEnabled(true);
        if (athletes->Active())
            athletes->First();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}
