// The texts that name a table file the program could not open.
#include "app/table_fault_text.h"

#include "app/resource_strings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
// "der Sportler", "der Messungen" or "der Gruppen".
QString TableRole(const QString& table)
{
    // The match ignores case, and any other name, including an empty one, counts as the groups
    // table.
    if (table.compare(QStringLiteral("sportler"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("der Sportler");
    if (table.compare(QStringLiteral("units"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("der Messungen");
    return QStringLiteral("der Gruppen");
}
} // namespace

QString TableFileHelp(const QStringList& files, const QString& dataFolder)
{
    // Only the reorganisation makes the folder "Backup", and only of some
    // tables: a copy that is not there must not be promised.
    const QDir backup(QDir(dataFolder).filePath(QStringLiteral("Backup")));
    QStringList inBackup;
    // A file counts only if a regular file of the same name exists in the backup folder. The
    // quoted names are used by the mixed case below.
    for (const QString& file : files)
        if (QFileInfo(backup.filePath(file)).isFile())
            inBackup << QStringLiteral("\"%1\"").arg(file);
    // The plural is chosen by the number of damaged files, not by how many have backups.
    const bool several = files.size() > 1;
    const QString newTables = several ? QStringLiteral("für jede verschobene Datei eine leere Tabelle")
                                      : QStringLiteral("eine leere Tabelle");
    QString what;
    // There are three cases: no copies means only moving is offered; copies of all means restore
    // or move; copies of some names those to restore and tells the user to move the rest. With
    // files a and b where only b has a copy, the text names "die Datei \"b\"". An empty list gets
    // the singular no-backup text.
    if (inBackup.isEmpty())
        what = QStringLiteral("Bitte beenden Sie das Programm und verschieben Sie %1 aus dem Datenordner an einen "
                              "anderen Ort (beim nächsten Start wird dann %2 angelegt).")
                   .arg(several ? QStringLiteral("die Dateien") : QStringLiteral("die Datei"), newTables);
    else if (inBackup.size() == files.size())
        what = QStringLiteral("Bitte beenden Sie das Programm und stellen Sie %1 aus dem Ordner \"Backup\" im "
                              "Datenordner wieder her, oder verschieben Sie sie aus dem Datenordner an einen anderen "
                              "Ort (beim nächsten Start wird dann %2 angelegt).")
                   .arg(several ? QStringLiteral("die Dateien") : QStringLiteral("die Datei"), newTables);
    else
        what = QStringLiteral("Bitte beenden Sie das Programm und stellen Sie %1 aus dem Ordner \"Backup\" im "
                              "Datenordner wieder her oder verschieben Sie sie, und verschieben Sie die übrigen "
                              "Dateien aus dem Datenordner an einen anderen Ort (beim nächsten Start wird dann %2 "
                              "angelegt).")
                   .arg((inBackup.size() > 1 ? QStringLiteral("die Dateien ") : QStringLiteral("die Datei ")) +
                            inBackup.join(QStringLiteral(", ")),
                        newTables);
    // The folder is shown with the platform's path separators.
    return what + QStringLiteral("\n\nDatenordner: ") + QDir::toNativeSeparators(dataFolder);
}

QString TableFaultText(const std::vector<TDataModule::TTableFault>& faults, const QString& dataFolder)
{
    QStringList what, engine, files;
    // Each fault adds one paragraph to the message and one line to the engine texts, while all
    // file names share one help text.
    for (const TDataModule::TTableFault& f : faults) {
        files << f.file;
        QString consequence;
        if (f.table.compare(QStringLiteral("sportler"), Qt::CaseInsensitive) == 0)
            consequence = QStringLiteral("Es werden keine Sportler angezeigt, und es kann nicht gemessen werden.");
        else if (f.table.compare(QStringLiteral("units"), Qt::CaseInsensitive) == 0)
            consequence = QStringLiteral("Es werden keine Messungen angezeigt, und es kann nicht gemessen werden, "
                                         "da keine Messung gespeichert werden könnte.");
        else
            consequence = QStringLiteral("Der Gruppenfilter bietet nur \"%1\" an.").arg(SAlle());
        what << QStringLiteral("Die Datei %1 \"%2\" ist beschädigt oder nicht lesbar und wurde nicht geöffnet. %3")
                    .arg(TableRole(f.table), f.file, consequence);
        // Newlines in the engine text become spaces, so each file keeps to one line. The
        // replacement works on a copy, leaving the fault unchanged.
        engine << f.file + QStringLiteral(": ") + QString(f.engineText).replace(QChar('\n'), QChar(' '));
    }
    // The result is the paragraphs, then the help, then the engine lines, separated by blank
    // lines.
    return what.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + TableFileHelp(files, dataFolder) +
           QStringLiteral("\n\n") + engine.join(QChar('\n'));
}
