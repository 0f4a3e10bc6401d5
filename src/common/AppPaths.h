#pragma once

#include <QString>

// Where the program keeps its files on this machine.

// The settings file: <data home>/Tessarine/Mensalto/Mensalto.ini. The folder is created when missing.
QString GetIniFileName();
// The sample database folder beside the settings file: <settings folder>/MensaltoSample.
QString GetSampleDatabaseDir();
// The display name that stands for the sample database folder in the settings and dialogs.
inline constexpr char16_t SampleDatabaseName[] = u"サンプルデータ";
// The system's temporary folder, without a trailing separator.
QString GetTempDir();
// <temporary folder>/mensalto: scratch files of this user. Not created here: whatever writes the
// first file there makes the folder.
QString GetPrivateDir();
// The user's documents folder, without a trailing separator.
QString GetMyDocumentsDir();
// The folder itself when it exists, else the nearest folder above it that exists, else the home
// folder: where a file or folder dialog opens for a path that may not be there yet.
QString NearestExistingFolder(const QString &path);
