#include "widgets/ui/TextBox.h"

#include <QComboBox>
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

} // namespace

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
