// The texts that name a table file the program could not open.
#include "app/table_fault_text.h"

#include "app/resource_strings.h"

#include <QDir>
#include <QStringList>

namespace {
// "der Sportler", "der Messungen" or "der Gruppen".
QString TableRole(const QString& table)
{
    if (table.compare(QStringLiteral("sportler"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("der Sportler");
    if (table.compare(QStringLiteral("units"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("der Messungen");
    return QStringLiteral("der Gruppen");
}
} // namespace

QString TableFileHelp(bool several, const QString& dataFolder)
{
    return QStringLiteral("Bitte beenden Sie das Programm und stellen Sie %1 aus dem Ordner \"Backup\" im Datenordner "
                          "wieder her, oder verschieben Sie sie aus dem Datenordner (beim nächsten Start wird dann %2 "
                          "angelegt).\n\nDatenordner: %3")
        .arg(several ? QStringLiteral("die Dateien") : QStringLiteral("die Datei"),
             several ? QStringLiteral("für jede eine leere Tabelle") : QStringLiteral("eine leere Tabelle"),
             QDir::toNativeSeparators(dataFolder));
}

QString TableFaultText(const std::vector<TDataModule::TTableFault>& faults, const QString& dataFolder)
{
    QStringList what, engine;
    for (const TDataModule::TTableFault& f : faults) {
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
        engine << f.file + QStringLiteral(": ") + QString(f.engineText).replace(QChar('\n'), QChar(' '));
    }
    return what.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + TableFileHelp(faults.size() > 1, dataFolder) +
           QStringLiteral("\n\n") + engine.join(QChar('\n'));
}
