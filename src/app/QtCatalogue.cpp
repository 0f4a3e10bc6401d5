/*
 * Only fills the caller's translator; installing it stays with the caller.
 */
#include "app/QtCatalogue.h"

#include <QLibraryInfo>
#include <QTranslator>

bool LoadQtJapaneseCatalogue(QTranslator &translator)
{
    return translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
