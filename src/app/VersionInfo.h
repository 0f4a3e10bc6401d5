#pragma once

#include <QString>

// The program's version record: the strings the build stamps into the program.
struct TVersionInfo {
    QString FileDescription;
    QString FileVersion;
    QString OriginalFileName;
    QString OriginalFileBaseName; // the original file name without its extension
    QString CompanyName;
    QString ProductName;
    QString ProductVersion;
    QString InternalName;
    QString LegalCopyright;
};

TVersionInfo ReadVersionInfo();

// The title the main window carries before a database is open.
inline constexpr char16_t MainDesignCaption[] = u"販売仕入《メンサルト》";
// The application title.
inline constexpr char16_t ApplicationTitle[] = u"飲食　販売仕入《メンサルト》";

// "販売仕入《メンサルト》  Version <product version>", followed by "  【<store name>】" when the store
// name is not empty.
QString BuildMainCaption(const TVersionInfo &info, const QString &storeName);
