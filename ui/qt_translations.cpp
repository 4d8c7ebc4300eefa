#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quarnel::ui {

QTranslator* installGermanQtTranslations(QCoreApplication& application) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&application); // lives as long as the application
    // "qt_de" gathers the modules' catalogues; "qtbase_de" alone holds the dialogs' texts.
    if ((translator->load(QStringLiteral("qt_de"), folder) ||
         translator->load(QStringLiteral("qtbase_de"), folder)) &&
        QCoreApplication::installTranslator(translator)) {
        return translator;
    }
    delete translator;
    return nullptr;
}

} // namespace quarnel::ui
