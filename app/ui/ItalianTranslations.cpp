/*
 * Makes Italian the default locale, even when the catalogue is missing, and installs Qt's qtbase
 * Italian catalogue from Qt's translations path. Returns false if the catalogue cannot be loaded
 * or installed.
 */
#include "app/ui/ItalianTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace spoolar {

bool loadItalianTranslations(QCoreApplication& app)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    QLocale::setDefault(italian);
    // Owned by the application: it must outlive every window.
    auto* translator = new QTranslator(&app);
    if (!translator->load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load frees the translator at once rather than leaving it with the application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace spoolar
