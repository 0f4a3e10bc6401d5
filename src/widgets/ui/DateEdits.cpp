#include "widgets/ui/DateEdits.h"

#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>

namespace {

class SectionOnClick : public QObject {
public:
    explicit SectionOnClick(QDateEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_edit->currentSection() != QDateTimeEdit::NoSection)
            m_edit->setSelectedSection(m_edit->currentSection());
        return QObject::eventFilter(watched, event);
    }

private:
    QDateEdit *m_edit;
};

} // namespace

void SelectSectionOnClick(QDateEdit *edit)
{
    if (QLineEdit *line = edit->findChild<QLineEdit *>())
        line->installEventFilter(new SectionOnClick(edit));
}

void ReportFinishedDatesOnly(QDateEdit *edit)
{
    edit->setKeyboardTracking(false);
}

void FinishTypedDates(QWidget *root)
{
    for (QDateEdit *edit : root->findChildren<QDateEdit *>())
        if (!edit->keyboardTracking())
            edit->interpretText();
}
