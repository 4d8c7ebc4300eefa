// Writes the program's icon as PNG files for the desktop's icon theme, drawn by the same
// code as the window's icon so the two never drift apart.
// Usage: make_icons DIRECTORY   (writes DIRECTORY/<size>x<size>/apps/quarnel.png)
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include "ui/app_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons DIRECTORY\n");
        return 2;
    }
    // Runs at build time, often without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QIcon icon = quarnel::ui::quarnelIcon();
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QPixmap pixmap = icon.pixmap(size, size);
        if (pixmap.width() != size || !QDir().mkpath(folder) ||
            !pixmap.save(folder + QStringLiteral("/quarnel.png"), "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write the %dx%d icon in %s\n", size, size,
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
