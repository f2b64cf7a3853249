// Fuzz target: any bytes as a brdemo layout. The layout is read into a
// report, or refused with the program's own exception naming the place; a
// crash, a hang, a bad memory access or an allocation past the fuzzer's
// memory limit is a finding.
#include "fuzz/gui_application.h"
#include "platform/exceptions.h"
#include "tools/brdemo/layout.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::GuiApplication();
    // One data set named "people", so that layouts naming it get further.
    static const brdemo::DataFiles* people = [] {
        static QTemporaryDir dir;
        const QString csv = dir.path() + QStringLiteral("/people.csv");
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly))
            f.write("NAME:string,CLUB:string\nAnna,Nord\nBen,Sued\n");
        f.close();
        auto* files = new brdemo::DataFiles;
        files->Add(csv);
        return files;
    }();
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        brdemo::Layout layout = brdemo::ParseLayout(json, QStringLiteral("fuzz.json"), *people);
        if (!layout.Report)
            __builtin_trap();
    } catch (const qv::Exception&) {
        // a layout brdemo refuses, with its message
    }
    return 0;
}
