#include "widgets/ui/TextBox.h"

#include "common/Messages.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <cmath>

namespace {

void showNotice(QLineEdit *edit, const QString &text)
{
    if (!edit->isVisible())
        return;
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit, QRect(), 5000);
}

TextRuleValidator *install(QLineEdit *edit, QObject *owner, CharFilter filter, int maxBytes)
{
    auto *validator = new TextRuleValidator(std::move(filter), maxBytes, owner);
    edit->setValidator(validator);
    QPointer<QLineEdit> box(edit);
    QObject::connect(validator, &TextRuleValidator::notice, edit, [box](const QString &text) {
        if (box)
            showNotice(box, text);
    });
    return validator;
}

// The number rule of a box, watching its focus and Enter.
class NumberRule : public QObject {
public:
    NumberRule(QLineEdit *edit, NumberKind kind, std::optional<double> above)
        : QObject(edit), m_edit(edit), m_kind(kind), m_above(above)
    {
        m_kept = edit->text();
        edit->installEventFilter(this);
    }

    bool holds(const QString &text) const
    {
        if (!NumberTextHolds(m_kind, text))
            return false;
        if (m_above && !text.trimmed().isEmpty()) {
            const std::optional<double> v = ParseFloat(text);
            return v && *v > *m_above;
        }
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit) {
            // A message box or a menu taking the focus for a moment is no leaving of the box: the
            // box is checked when the user moves on, and one refusal shows one box.
            const auto passing = [event] {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            };
            switch (event->type()) {
            case QEvent::FocusIn:
                if (!passing())
                    m_kept = m_edit->text();
                break;
            case QEvent::FocusOut:
                if (!passing())
                    check();
                break;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    check();
                break;
            }
            default: break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check()
    {
        if (m_checking || m_edit->isReadOnly())
            return;
        if (holds(m_edit->text())) {
            m_kept = m_edit->text();
            return;
        }
        m_checking = true;
        ShowWarning(InvalidNumberMessage(FieldCaption(m_edit)));
        m_edit->setText(m_kept);
        Q_EMIT m_edit->textEdited(m_kept);
        m_checking = false;
    }

    QLineEdit *m_edit;
    NumberKind m_kind;
    std::optional<double> m_above;
    QString m_kept;
    bool m_checking = false;
};

NumberRule *numberRuleOf(const QLineEdit *edit)
{
    for (QObject *child : edit->children())
        if (auto *rule = dynamic_cast<NumberRule *>(child))
            return rule;
    return nullptr;
}

} // namespace

QString FieldCaption(const QWidget *box)
{
    if (!box)
        return QString();
    if (!box->accessibleName().isEmpty())
        return box->accessibleName();
    for (const QLabel *label : box->window()->findChildren<QLabel *>()) {
        if (label->buddy() == box) {
            QString text = label->text();
            text.remove(u'&');
            return text.trimmed();
        }
    }
    return box->objectName();
}

void SetNumberRule(QLineEdit *edit, NumberKind kind, std::optional<double> above)
{
    delete numberRuleOf(edit);
    new NumberRule(edit, kind, above);
}

bool NumberRuleHolds(const QLineEdit *edit)
{
    const NumberRule *rule = numberRuleOf(edit);
    return !rule || rule->holds(edit->text());
}

TextRuleValidator *SetTextRule(QLineEdit *edit, CharFilter filter, int maxBytes)
{
    return install(edit, edit, std::move(filter), maxBytes);
}

TextRuleValidator *SetTextRule(QComboBox *combo, CharFilter filter, int maxBytes)
{
    return install(combo->lineEdit(), combo, std::move(filter), maxBytes);
}

int TextBoxWidth(const QLineEdit *edit, int maxBytes)
{
    const QFontMetricsF fm(edit->font());
    const double perByte = std::max(fm.horizontalAdvance(QStringLiteral("あ")) / 2.0, fm.horizontalAdvance(QLatin1Char('0')));
    const int text = int(std::ceil(perByte * maxBytes)) + 1;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = QRect(0, 0, text, edit->sizeHint().height());
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    // The line edit keeps a small inner margin of its own on each side.
    const int inner = 2 * 2 + margins.left() + margins.right();
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text + inner, option.rect.height()), edit).width();
}

void FitTextBoxWidth(QLineEdit *edit, int maxBytes)
{
    edit->setMinimumWidth(TextBoxWidth(edit, maxBytes));
}
