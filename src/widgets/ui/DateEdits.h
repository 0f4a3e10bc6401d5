#pragma once

#include <QDate>
#include <QDateEdit>

class QWidget;

// A date box that takes a date when it is finished, and only a date that exists.
//
// The box holds what is typed itself, part by part (year, month, day), and judges it only when the
// date is finished: Enter, leaving the box (Tab out of its last part, a click elsewhere, also on a
// toolbar button or a menu), a shortcut, a step with the arrow keys, or FinishTypedDates before a
// save; a refused date stops the click or the shortcut. Until then nothing is refused, nothing is
// taken and nothing that follows the box moves, whatever the order the parts are typed in: over
// 2026/01/31, "20260415" is 2026/04/15 and the month 02 then the day 28 is 2026/02/28. A date picked
// from the calendar is taken at once.
//
// A finished date that does not exist (2026/02/30, 2023/02/29, 2026/13/01, 0000/00/00) is refused
// as a whole with the reason: the box shows again the date it holds (the one shown when the typing
// began, or the one the program has set since, as for another record), and nothing reads another
// date in its place. A plain QDateEdit would keep the digits it can use (2026/02/30 typed becomes
// 2026/02/03), pull the day back to the month's end, or take each part as it is typed.
//
// A click selects the part clicked; digits typed replace it and run on into the next part once it
// is full; a separator or Tab goes to the next part, Shift+Tab to the one before. Every date box of
// the program is one of these.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);
    DateBox(const QDate &date, QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;

    // Whether a date is being typed: the box shows another text than its date.
    bool isTyping() const;
    // Judges what is being typed: a date that exists is taken (dateChanged once when it differs);
    // another is refused with its reason and the box shows its date again. False when refused.
    bool finishTyping();

    // The reason a finished text of the box is no date, or empty when it is one: the text read by
    // the display format's numbers (year, month, day in the order of the format).
    static QString ImpossibleDateReason(const QString &displayFormat, const QString &text);

protected:
    QDateTime dateTimeFromText(const QString &text) const override;
    StepEnabled stepEnabled() const override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Reading;
    Reading read(const QString &text) const;
    static Reading readText(const QString &format, const QString &text);
    QString shownText() const;
    QString render(const QStringList &parts) const;
    int partAt(int position, const Reading &reading) const;
    int currentPart(const Reading &reading, bool *wholePart) const;
    void hold(const QStringList &parts, int part, bool selectWhole);
    void selectPart(int part);
    void typeDigit(QChar digit);
    void pasteText(const QString &text);
    void stepFrom(const QDate &from, int part, int steps);
    QString judge(const QStringList &parts, QDate *date) const;
    void refuse(const QString &reason) const;

    mutable bool m_typing = false;
    mutable QString m_heldText;           // the text typed, while m_typing
    mutable unsigned m_typedParts = 0;    // parts typed into since the typing began
    bool m_settingText = false;
    mutable bool m_refusalShown = false;
    bool m_keptTyping = false;            // the focus gone to a popup or another window
};

// The box reports a finished date only: dateChanged comes for a typed date when it is finished
// (Enter, leaving the box, FinishTypedDates), at once for a date chosen from the calendar or stepped
// with the arrow keys; never for each digit. Until then date() is the date before. Every DateBox
// does so already.
void ReportFinishedDatesOnly(QDateEdit *edit);

// Finishes what was typed into the date boxes under `root` and not yet finished, as leaving them
// would: before a save or a question reads them. False when a typed date was refused.
bool FinishTypedDates(QWidget *root);
