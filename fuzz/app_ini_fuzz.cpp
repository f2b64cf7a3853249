// Fuzz target: any bytes as app.ini. The settings are read, written back and
// read again: what was read must be what is read after the save. A crash, a
// hang or a bad memory access is a finding.
#include "app/measurement_settings.h"
#include "fuzz/fuzz_application.h"
#include "platform/ini_file.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

struct Values {
    uint8_t config, manual, valid;
    std::array<int32_t, 5> distances;
    int32_t plausMin;
    bool competition;

    static Values Of(const TMeasurementSettings& s)
    {
        return {s.Config, s.ManualActivation, s.Valid, s.Distances(), s.PlausMin, s.Wettkampf};
    }
    bool operator==(const Values&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::FuzzApplication();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qvfuzz::PutFile(QStringLiteral("app.ini"), text);
    TMeasurementSettings values;
    settings::ReadIni(values);
    const Values read = Values::Of(values);

    // The text operations on their own, with plain names taken from the
    // input: a value set is the value found.
    auto plain = [](const QByteArray& b) {
        QByteArray out;
        for (char c : b)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                out += c;
        return out;
    };
    const QByteArray section = plain(text.left(6)), key = plain(text.mid(6, 6));
    if (!section.isEmpty() && !key.isEmpty()) {
        const QByteArray value = text.right(4).toHex();
        if (qv::ini::FindValue(qv::ini::SetValue(text, section, key, value), section, key) != value)
            __builtin_trap();
    }

    if (!settings::WriteIniFile(values))
        __builtin_trap();
    TMeasurementSettings again;
    settings::ReadIni(again);
    if (!(Values::Of(again) == read))
        __builtin_trap();
    return 0;
}
