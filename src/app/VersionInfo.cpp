/*
 * Fills the version record from build-time constants and composes the main window's title, which
 * shows the record's ProductVersion.
 */
#include "app/VersionInfo.h"

TVersionInfo ReadVersionInfo()
{
    TVersionInfo v;
    v.FileDescription = QString::fromUtf16(ApplicationTitle);
    // MENSALTO_VERSION must be defined as a quoted string, since QStringLiteral accepts only a
    // literal; ProductVersion below uses the same value.
    v.FileVersion = QStringLiteral(MENSALTO_VERSION);
    v.OriginalFileName = QStringLiteral("mensalto");
    v.OriginalFileBaseName = QStringLiteral("mensalto");
    v.CompanyName = QStringLiteral("Tessarine");
    v.ProductName = QStringLiteral("Mensalto");
    v.ProductVersion = QStringLiteral(MENSALTO_VERSION);
    v.InternalName = QStringLiteral("mensalto");
    v.LegalCopyright = QStringLiteral("Tessarine");
    return v;
}

QString BuildMainCaption(const TVersionInfo &info, const QString &storeName)
{
    QString caption = QString::fromUtf16(MainDesignCaption) + QStringLiteral("  Version ") + info.ProductVersion;
    if (!storeName.isEmpty())
        caption += QStringLiteral("  【") + storeName + QStringLiteral("】");
    return caption;
}
