// Fuzz target: any bytes as screensetting.dat in the data folder. The screen
// options read it as at start-up (the last whole record, the monitor pair
// checked against the monitors there are), show it, save it and read it
// again: what was shown is what is read back. A crash, a hang or a bad
// memory access is a finding.
#include "app/measurement_settings.h"
#include "app/screen_options.h"
#include "fuzz/fuzz_application.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::FuzzApplication();
    static TScreenSettings ScreenSettings;
    static const TMeasurementSettings measurement;
    static TScreenOptionsDialog* dialog = new TScreenOptionsDialog(ScreenSettings, measurement);
    qvfuzz::PutFile(QStringLiteral("screensetting.dat"),
                    QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    dialog->resetScreenSettings();
    dialog->FormShow();
    MonitorRect(ScreenSettings.primaryMonitor);
    MonitorRect(ScreenSettings.secondMonitor);
    ScreenPairCorrect(ScreenSettings);
    dialog->isConfigSecondScreenCorrect();
    dialog->updateScreenSettingsfromGUI();

    const auto saved = EncodeScreenSettings(ScreenSettings);
    if (!dialog->saveScreenSettingsToFile())
        __builtin_trap();
    dialog->resetScreenSettings();
    dialog->readScreenSettingsFromFile();
    if (EncodeScreenSettings(ScreenSettings) != saved)
        __builtin_trap();
    return 0;
}
