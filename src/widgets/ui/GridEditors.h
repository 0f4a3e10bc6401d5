#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

// The in-place editors of the string grid that are more than one Qt widget, and the reading of a
// date cell's text. Only the grid's delegate makes them.

// The date a date cell's text stands for: "yyyy/M/d", "yyyy-M-d" or "yyyyMMdd"; invalid for any
// other text (2026/02/30, full-width digits, one digit too many).
QDate ReadGridDate(const QString &text);
// How a date cell holds a date: "yyyy/MM/dd".
QString GridDateText(const QDate &date);

// A line with a button at its right: the ellipsis cell and the date cell. The line keeps the
// focus (the button takes none); the grid's delegate watches the line as it watches the editor.
class ButtonEditor : public QWidget {
    Q_OBJECT
public:
    ButtonEditor(const QString &buttonText, QWidget *parent);

    QLineEdit *line() const { return m_line; }
    QToolButton *button() const { return m_button; }

private:
    QLineEdit *m_line;
    QToolButton *m_button;
};

// The date cell's editor: a line of free text, judged when the editing is finished, and a calendar
// drop-down that puts the date picked into the line.
class DateEditor : public ButtonEditor {
    Q_OBJECT
public:
    explicit DateEditor(QWidget *parent);

    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

Q_SIGNALS:
    void picked();

private:
    QCalendarWidget *m_calendar = nullptr;
};
