// quarnel: the converter's window. Creates the one window, shows it at the screen's top-left
// corner, opens the recording named on the command line (as the desktop entry passes a file),
// and runs the event loop until the window is closed.
#include <QApplication>

#include "ui/app_icon.h"
#include "ui/qt_translations.h"
#include "ui/unit_Quarnel.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quarnel"));
    application.setWindowIcon(quarnel::ui::quarnelIcon());
    quarnel::ui::installGermanQtTranslations(application);
    quarnel::ui::windowFontFamily(); // registers the window's font before anything is laid out

    quarnel::ui::TQuarnelForm QuarnelForm;
    QuarnelForm.move(0, 0);
    QuarnelForm.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        QuarnelForm.openRecording(arguments.at(1));
    }
    return application.exec();
}
