// Fuzz target: any bytes as a face's layout tables. The first two bytes are
// the face's glyph count, the third picks how the rest is read: as GSUB,
// GPOS, GDEF or kern alone, or split in four as all of them at once. The
// reading must end within its work bound and keep one mark per glyph; a
// crash, a hang or a bad memory access is a finding.
#include "report/layout_rules.h"

#include <QByteArray>
#include <QMap>
#include <cstddef>
#include <cstdint>

namespace {

void Check(const QMap<uint32_t, QByteArray>& tables, uint32_t glyphs)
{
    const brlayout::TFaceRules rules =
        brlayout::ReadFaceRules([&](uint32_t tag) { return tables.value(tag); }, glyphs);
    if (rules.touched.size() != glyphs || rules.work > brlayout::MaxWorkPerFace)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t glyphs = uint32_t(data[0]) << 8 | data[1];
    const uint8_t pick = data[2] % 5;
    const QByteArray rest(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    using brlayout::Tag;
    const uint32_t tags[] = {Tag('G', 'S', 'U', 'B'), Tag('G', 'P', 'O', 'S'), Tag('G', 'D', 'E', 'F'),
                             Tag('k', 'e', 'r', 'n')};
    // One reading per input: a face at its work bound takes a while under
    // the sanitizers.
    if (pick < 4) {
        Check({{tags[pick], rest}}, glyphs);
        return 0;
    }
    QMap<uint32_t, QByteArray> all;
    const qsizetype quarter = rest.size() / 4;
    for (int i = 0; i < 4; ++i)
        all[tags[i]] = rest.mid(i * quarter, i == 3 ? -1 : quarter);
    Check(all, glyphs);
    return 0;
}
