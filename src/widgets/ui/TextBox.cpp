#include "widgets/ui/TextBox.h"

#include "common/Messages.h"

#include <QAbstractItemView>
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

TextRuleValidator *installShown(QLineEdit *edit, QObject *owner, CharFilter filter, int maxBytes)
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

// A rule checked when the box is left or Enter is pressed in it: entered() when the user comes to
// the box, check() when the user moves on; Enter goes on only when check() lets it.
class LeaveCheck : public QObject {
public:
    explicit LeaveCheck(QLineEdit *edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

protected:
    virtual void entered() = 0;
    // leaving: the box is left (else Enter was pressed in it).
    virtual bool check(bool leaving) = 0;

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
                    entered();
                break;
            case QEvent::FocusOut:
                if (!passing())
                    check(true);
                break;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !check(false))
                    return true;
                break;
            }
            default: break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

    QLineEdit *m_edit;
};

// The rule a box's validator keeps (its characters and lengths), for the judge of typed text.
TypedRule textRuleOf(const QLineEdit *edit)
{
    const auto *validator = qobject_cast<const TextRuleValidator *>(edit->validator());
    return validator ? validator->rule() : TypedRule();
}

// The number rule of a box: a text that is no number of the kind is refused and the text of the
// box when it was entered comes back.
class NumberRule : public LeaveCheck {
public:
    NumberRule(QLineEdit *edit, NumberKind kind, std::optional<double> above) : LeaveCheck(edit)
    {
        m_rule.number = kind;
        m_rule.above = above;
        m_kept = edit->text();
    }

    // The refusal of `text`, naming the box; empty when it holds.
    QString refusal(const QString &text) const { return JudgeTyped(m_rule, FieldCaption(m_edit), text); }
    bool holds(const QString &text) const { return refusal(text).isEmpty(); }

    QString held() const { return m_kept; }

protected:
    void entered() override { m_kept = m_edit->text(); }

    bool check(bool) override
    {
        if (m_checking || m_edit->isReadOnly())
            return true;
        // A text that breaks the box's text rule is that rule's to refuse, with its reason.
        if (!TextRuleRefusal(m_edit).isEmpty())
            return true;
        const QString why = refusal(m_edit->text());
        if (why.isEmpty()) {
            m_kept = m_edit->text();
            return true;
        }
        m_checking = true;
        ShowWarning(why);
        m_edit->setText(m_kept);
        Q_EMIT m_edit->textEdited(m_kept);
        m_checking = false;
        return true;
    }

private:
    TypedRule m_rule;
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

// The value rule of a box: a refused text stays, and Enter on it stays in the box.
class ValueRule : public LeaveCheck {
public:
    ValueRule(QLineEdit *edit, std::function<QString(const QString &)> rule) : LeaveCheck(edit)
    {
        m_rule.valueRule = std::move(rule);
        m_held = edit->text();
        // A text the window puts into the box (a record shown) is one it held.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_edit->isModified())
                entered();
        });
    }

    QString refusal(const QString &text) const { return JudgeTyped(m_rule, ShownCaption(m_edit), text); }
    QString held() const { return refusal(m_held).isEmpty() ? m_held : QString(); }

protected:
    void entered() override
    {
        if (refusal(m_edit->text()).isEmpty())
            m_held = m_edit->text();
    }

    // False when the text is refused (and the reason was shown).
    bool check(bool) override
    {
        if (m_checking || m_edit->isReadOnly())
            return true;
        // A text that breaks the box's text rule is that rule's to refuse, with its reason.
        if (!TextRuleRefusal(m_edit).isEmpty())
            return true;
        const QString why = refusal(m_edit->text());
        if (why.isEmpty()) {
            m_held = m_edit->text();
            return true;
        }
        // Refused whole: the box keeps what was typed, to be corrected.
        m_checking = true;
        ShowWarning(why);
        m_checking = false;
        return false;
    }

private:
    TypedRule m_rule;
    QString m_held;
    bool m_checking = false;
};

ValueRule *valueRuleOf(const QLineEdit *edit)
{
    for (QObject *child : edit->children())
        if (auto *rule = dynamic_cast<ValueRule *>(child))
            return rule;
    return nullptr;
}

// The refusal of a text that breaks the box's text rule: on Enter the box keeps the text as typed,
// to be corrected; left, it takes back the text it held.
class RuleCheck : public LeaveCheck {
public:
    explicit RuleCheck(QLineEdit *edit) : LeaveCheck(edit)
    {
        m_held = edit->text();
        // A text the window puts into the box (a record shown) is one it held.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_edit->isModified())
                entered();
        });
    }

    QString held() const { return m_held; }

protected:
    void entered() override
    {
        if (TextRuleRefusal(m_edit).isEmpty())
            m_held = m_edit->text();
    }

    bool check(bool leaving) override
    {
        if (m_checking || m_edit->isReadOnly())
            return true;
        if (TextRuleRefusal(m_edit).isEmpty()) {
            m_held = m_edit->text();
            return true;
        }
        m_checking = true;
        ShowWarning(JudgeTyped(textRuleOf(m_edit), ShownCaption(m_edit), m_edit->text()));
        if (leaving) {
            m_edit->setText(m_held);
            Q_EMIT m_edit->textEdited(m_held);
        }
        m_checking = false;
        return leaving;
    }

private:
    QString m_held;
    bool m_checking = false;
};

RuleCheck *ruleCheckOf(const QLineEdit *edit)
{
    for (QObject *child : edit->children())
        if (auto *rule = dynamic_cast<RuleCheck *>(child))
            return rule;
    return nullptr;
}

TextRuleValidator *install(QLineEdit *edit, QObject *owner, CharFilter filter, int maxBytes)
{
    const bool checked = IsKeyFilter(filter);
    TextRuleValidator *validator = installShown(edit, owner, std::move(filter), maxBytes);
    if (checked && !ruleCheckOf(edit))
        new RuleCheck(edit);
    return validator;
}

} // namespace

QString FieldCaption(const QWidget *box)
{
    if (!box)
        return QString();
    const QString caption = ShownCaption(box);
    return caption.isEmpty() ? box->objectName() : caption;
}

QString ShownCaption(const QWidget *box)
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
    return QString();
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

TextRuleValidator *SetTextRuleShown(QLineEdit *edit, CharFilter filter, int maxBytes)
{
    return installShown(edit, edit, std::move(filter), maxBytes);
}

QString TextRuleRefusal(const QLineEdit *edit)
{
    // A text the program put in (a record shown, a figure laid out "1,100") is no input.
    if (!edit || !edit->isModified())
        return QString();
    const auto *rule = qobject_cast<const TextRuleValidator *>(edit->validator());
    return rule ? rule->breach(edit->text()) : QString();
}

bool BoxesHoldTheirRules(QWidget *window, const std::function<void(QWidget *)> &bringForward)
{
    if (!window)
        return true;
    for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
        if (box->isReadOnly() || !box->isEnabled())
            continue;
        const QString why = TextRuleRefusal(box);
        if (why.isEmpty())
            continue;
        bool inGrid = false; // a grid's cell editor: the grid refuses its text
        for (QWidget *p = box->parentWidget(); p && p != window && !inGrid; p = p->parentWidget())
            inGrid = qobject_cast<QAbstractItemView *>(p) != nullptr;
        if (inGrid)
            continue;
        QWidget *field = qobject_cast<QComboBox *>(box->parentWidget()) ? box->parentWidget() : box;
        ShowWarning(TypedRefusalMessage(ShownCaption(field), box->text(), why));
        if (bringForward)
            bringForward(field);
        else
            box->setFocus();
        return false;
    }
    return true;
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

void SetValueRule(QLineEdit *edit, CharFilter filter, int maxBytes, std::function<QString(const QString &)> rule)
{
    SetTextRule(edit, std::move(filter), maxBytes)->setValueRule(rule);
    delete valueRuleOf(edit);
    new ValueRule(edit, std::move(rule));
}

QString ValueRuleRefusal(const QLineEdit *edit)
{
    const ValueRule *rule = valueRuleOf(edit);
    if (!rule)
        return QString();
    const QString broken = TextRuleRefusal(edit);
    return broken.isEmpty() ? rule->refusal(edit->text()) : broken;
}

QString LastHeldText(const QLineEdit *edit)
{
    if (const ValueRule *rule = valueRuleOf(edit))
        return rule->held();
    if (const RuleCheck *rule = ruleCheckOf(edit))
        return rule->held();
    if (const NumberRule *rule = numberRuleOf(edit))
        return rule->held();
    return edit->text();
}
