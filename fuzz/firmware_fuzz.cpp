// Fuzz target: any bytes as the firmware image file the user picks. The
// loader takes it or refuses it; a taken image lists only pages inside the
// flash, in order, and every block of it is read. A crash, a hang or a bad
// memory access is a finding.
#include "app/device_session.h"
#include "app/firmware_window.h"
#include "fuzz/fuzz_application.h"
#include "platform/exceptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::FuzzApplication();
    static TDeviceSession* session = new TDeviceSession;
    static TFirmwareWindow* window = new TFirmwareWindow(*session);
    const QString path = qvfuzz::PutFile(QStringLiteral("fw.bin"),
                                         QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    window->FlashImage.clear();
    window->FlashPages.clear();
    bool loaded = false;
    try {
        loaded = window->LoadImage(path);
    } catch (const qv::Exception&) {
        // the file could not be read: reported to the user
    }
    constexpr size_t flashBytes = kFlashPageCount * kFlashPageBytes;
    if (loaded != (size > 0 && size <= flashBytes))
        __builtin_trap();
    if (window->BlockCount() > kFlashPageCount)
        __builtin_trap();
    int previous = -1;
    for (uint8_t page : window->FlashPages) {
        if (page >= kFlashPageCount || page <= previous)
            __builtin_trap();
        previous = page;
        window->Block(page);
    }
    return 0;
}
