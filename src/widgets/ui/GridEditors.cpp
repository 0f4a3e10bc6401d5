/*
 * Converts between dates and the text of a date cell, and builds the composite editors that hold a
 * line and a button. The calendar drop-down opens on the date the line reads as, and a pick
 * travels back through GridDateText into the line before picked() goes out. Typed text is not
 * judged here.
 */
#include "widgets/ui/GridEditors.h"

#include "common/TypedDate.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

QDate ReadGridDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A pattern must fit the whole text, so the first valid reading wins: "20260203" fails both
    // separated forms and is read by the third.
    for (const QString &f : {QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyyMMdd")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return {};
}

QString GridDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

ButtonEditor::ButtonEditor(const QString &buttonText, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_line = new QLineEdit(this);
    m_line->setFrame(false);
    m_button = new QToolButton(this);
    m_button->setText(buttonText);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(18);
    layout->addWidget(m_line, 1);
    layout->addWidget(m_button);
    // Focus given to the editor as a whole lands in the line, so typing can start at once.
    setFocusProxy(m_line);
    // The editor lies over the cell, whose own text would otherwise show through.
    setAutoFillBackground(true);
}

DateEditor::DateEditor(QWidget *parent) : ButtonEditor(QStringLiteral("▼"), parent)
{
    line()->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(button(), &QToolButton::clicked, this, &DateEditor::showCalendar);
}

void DateEditor::showCalendar()
{
    // Built at the first opening and reused; as a child of the editor it is destroyed with it.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        m_calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
        // As every date box's: the dates the program takes, weeks from Sunday.
        m_calendar->setDateRange(EarliestDate, LatestDate);
        m_calendar->setFirstDayOfWeek(Qt::Sunday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
            line()->setText(GridDateText(d));
            m_calendar->hide();
            line()->setFocus(Qt::PopupFocusReason);
            // Emitted last, so a slot finds the new text already in the line.
            Q_EMIT picked();
        });
    }
    // A line that holds no readable date opens the calendar on today.
    const QDate current = ReadGridDate(line()->text());
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}
