#pragma once

#include <QDate>
#include <QDateEdit>

class QWidget;

// A date box that takes only dates that exist. A date typed or pasted that does not (2026/02/30,
// 2023/02/29, 2026/13/01, 2026/04/31) is refused as a whole: the box shows again the date it held
// before the typing began, nothing that follows the box moves, and the reason is shown. A plain
// QDateEdit would keep the digits it can use instead (2026/02/30 typed becomes 2026/02/03) or pull
// the day back to the month's end, so that a date other than the one typed is taken without a word.
// A click selects the part clicked (SelectSectionOnClick). Every date box of the program is one of
// these.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);
    DateBox(const QDate &date, QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;

    // The reason a date box's text is no date, or empty: the text read by the display format's
    // numbers (year, month, day in the order of the format); a text still being typed (a year of
    // fewer than four digits, a lone "0" of a month or day) is no refusal yet.
    static QString ImpossibleDateReason(const QString &displayFormat, const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;
    // A separator typed just after the digits that filled a part and moved on to the next one
    // ("2026" then "/") is the move already made, not a move to the part after.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refuse(const QString &reason) const;

    // The date the box held when the typing began (the box reports each typed date at once).
    QDate m_beforeTyping;
    mutable bool m_refusalShown = false;
    bool m_movedOnByDigit = false;
};

// A click into a date box selects the part clicked (year, month or day), so that what is typed
// next replaces that part, as in a date picker; without it a click only places the cursor, and
// digits typed into a full year are refused.
void SelectSectionOnClick(QDateEdit *edit);

// The box reports a finished date only: dateChanged comes for a typed date when Enter is pressed,
// the box is left or FinishTypedDates runs, and at once for a date chosen from the calendar or
// stepped with the arrow keys; never for each digit, so that the 2026/12/18 passed on the way
// from 2026/11/18 to 2026/12/05 is no date anything reacts to. Until then date() is the date before.
void ReportFinishedDatesOnly(QDateEdit *edit);

// Takes what was typed into the boxes of ReportFinishedDatesOnly under `root` and not yet finished,
// as leaving them would: before a save or a question reads them.
void FinishTypedDates(QWidget *root);
