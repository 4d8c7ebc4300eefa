// Qt's own texts (file dialogs, the replace question, the message boxes' buttons) in German,
// like the window's.
#pragma once

class QCoreApplication;
class QTranslator;

namespace quarnel::ui {

// Installs Qt's German translations from the system's translations folder and returns them
// (owned by `application`); nullptr when they are not installed (Qt then shows its English
// texts).
QTranslator* installGermanQtTranslations(QCoreApplication& application);

} // namespace quarnel::ui
