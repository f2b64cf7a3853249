#pragma once
// The offscreen application object a fuzz target over the report engine's
// readers needs (fonts, pictures), made once and kept for the process, with
// Qt's own warnings kept quiet so that the fuzzer's output stays readable.
#include <QGuiApplication>

namespace qvfuzz {

inline void GuiApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace qvfuzz
