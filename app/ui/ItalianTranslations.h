#pragma once

class QCoreApplication;

namespace spoolar {

// Puts every text Qt itself shows (standard buttons, the font, colour and file dialogs, the
// context menus of edit fields) into Italian, whatever the machine's locale: installs Qt's own
// Italian catalogue (qtbase_it) and makes Italian the default locale. False when the
// catalogue is not installed (package qt6-translations-l10n); Qt's texts then stay English.
bool loadItalianTranslations(QCoreApplication& app);

} // namespace spoolar
