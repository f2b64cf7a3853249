#pragma once
// Small helpers shared by the printer and page store tests.
#include "report/printer.h"

#include <QString>
#include <memory>

namespace brtest {

// An A4 page at 96 dpi with a few shapes and the given texts.
inline std::unique_ptr<TBRMetafile> MakePage(const QStringList& texts)
{
    auto mf = std::make_unique<TBRMetafile>(794, 1123, 96, 96);
    TBRRecordCanvas c(*mf);
    c.Rectangle(10, 10, 700, 60);
    int y = 80;
    for (const QString& t : texts) {
        c.TextOut(20, y, t);
        y += 20;
    }
    c.Ellipse(100, 900, 200, 1000);
    return mf;
}

inline std::unique_ptr<TBRMetafile> PageNo(int n)
{
    return MakePage({QStringLiteral("Seite %1").arg(n), QStringLiteral("Zeile %1").arg(n * 7)});
}

} // namespace brtest
