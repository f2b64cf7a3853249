// Fuzz target: any bytes as a report's picture blob. Each format's walker
// looks at them, then the blob is decoded as a report decodes it: a picture
// comes back within the size limit or the field's error is raised. A crash, a
// hang, a bad memory access or an allocation past the fuzzer's memory limit
// is a finding.
#include "fuzz/gui_application.h"
#include "report/error.h"
#include "report/picture_structure.h"
#include "report/shapes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::GuiApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (const char* format : {"png", "jpeg", "gif", "bmp"}) {
        const TPictureStructure s = CheckPictureStructure(bytes, format, BRMaxPictureBytes);
        if (s.fault.isEmpty() && s.bytes.size() > bytes.size())
            __builtin_trap();
    }
    try {
        const QImage image = BRPictureFromBlob(bytes, QStringLiteral("Bild"));
        if (image.sizeInBytes() > BRMaxPictureBytes)
            __builtin_trap();
    } catch (const EBRError&) {
        // not a picture the report can show: the field's error
    }
    return 0;
}
