#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder browser: file-system folders only. Gives the chosen folder, or an empty text when the
// user cancelled. The browse starts in startFolder when that folder exists.
QString BrowseForFolder(QWidget *parent, const QString &title, const QString &startFolder);

// Tests answer the browser instead of a user: the function gets the title and the start folder.
// An empty function brings the real dialog back.
void SetFolderBrowserForTests(std::function<QString(const QString &title, const QString &start)> answer);
