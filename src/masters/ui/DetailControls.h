#pragma once

#include "widgets/ui/TwoColumnList.h"

#include "widgets/TextRules.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls the detail pages of the registers are built of: coloured captions, rows of
// controls, small buttons beside a field, boxes held to their column's bytes, drop-downs whose list
// shows two columns, and the grey of a hint.

// A caption of the detail page: a small panel in the register's colour.
QLabel *CaptionLabel(const QString &text, const QColor &colour, QWidget *parent, int width = 76);
// Controls side by side, followed by a stretch unless told otherwise.
QHBoxLayout *ControlRow(std::initializer_list<QWidget *> widgets, bool stretch = true);
// A narrow button beside a field ("…", "×"), outside the tab order.
QPushButton *SmallButton(const QString &text, QWidget *parent);

// The code page 932 bytes a text column of the schema holds; 0 when there is no such column.
int ColumnBytes(const QString &table, const char *column);
// A text box named after its column: at most `chars` characters that also fit `bytes` (0: no byte
// limit) and pass the filter; the input method off unless told otherwise.
QLineEdit *TextBox(QWidget *parent, const char *column, int chars, int bytes, CharFilter filter = {},
                   bool inputMethod = true);
// A right-aligned box of a day (digits only).
QLineEdit *DayBox(QWidget *parent, const char *column, int chars);
// A grey box that only shows a value, outside the tab order.
void MakeDisplayBox(QLineEdit *box);
// A drop-down list named after its column.
QComboBox *ListBox(QWidget *parent, const char *column, const QStringList &items = {});

// Paints a control grey (a hint that its value does not matter) or white; it stays editable.
void ShadeControl(QWidget *control, bool grey);
