// stygallery: every drawing routine of the styled controls on a few pages.
//   stygallery             shows the pages in a window
//   stygallery --save DIR  writes each page as DIR/<page>.png and exits
#include "tools/stygallery/gallery_pages.h"

#include "platform/application.h"
#include "tools/tool_args.h"
#include "tools/tool_picture.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <cstdio>

int main(int argc, char** argv)
{
    QString saveDir;
    // Help is checked before the arguments are parsed, so a help request wins over any unknown
    // argument.
    if (qvtool::AsksForHelp(argc, argv))
        return qvtool::PrintUsage("usage: stygallery [--save DIR]\n", true);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // --save is taken only with a following word that passes IsPathWord; a bare --save, or one
        // followed by anything else, is an unknown argument and exits with 2.
        if (arg == QLatin1String("--save") && i + 1 < argc && qvtool::IsPathWord(QString::fromLocal8Bit(argv[i + 1]))) {
            saveDir = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "stygallery: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Saving needs no window, so the offscreen platform is chosen unless the caller set one; this
    // must happen before the application object is built.
    if (!saveDir.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::Application app(argc, argv);

    const std::vector<TGalleryPage> pages = GalleryPages();
    if (!saveDir.isEmpty()) {
        if (!QDir().mkpath(saveDir)) {
            std::fprintf(stderr, "stygallery: cannot create %s\n", qPrintable(saveDir));
            return 1;
        }
        for (const TGalleryPage& page : pages) {
            const QString file = QDir(saveDir).filePath(page.Name + QStringLiteral(".png"));
            // Each page is drawn once and written; the first write error stops the run with 1, and
            // the files already written stay.
            if (const QString error = qvtool::WritePicture(page.Draw(), file); !error.isEmpty()) {
                std::fprintf(stderr, "stygallery: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
        return 0;
    }

    QTabWidget tabs;
    tabs.setWindowTitle(QStringLiteral("Styled drawing gallery"));
    for (const TGalleryPage& page : pages) {
        // The label passes to the scroll area and the scroll area to the tab widget, so neither is
        // deleted here.
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(page.Draw()));
        auto* scroll = new QScrollArea;
        scroll->setWidget(label);
        tabs.addTab(scroll, page.Name);
    }
    tabs.resize(1000, 760);
    tabs.show();
    return app.exec();
}
