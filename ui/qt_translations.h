// Qt's own texts (file dialogs, the replace question, the message boxes' buttons) in German,
// like the window's.
#pragma once

class QCoreApplication;

namespace quarnel::ui {

// Installs Qt's German translations from the system's translations folder; false when they
// are not installed (Qt then shows its English texts).
bool installGermanQtTranslations(QCoreApplication& application);

} // namespace quarnel::ui
