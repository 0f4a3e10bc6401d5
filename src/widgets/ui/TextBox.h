#pragma once

#include "common/Conversions.h"
#include "widgets/TextRules.h"

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

// Input boxes that keep to a text rule (characters and code page 932 bytes) and say so: input that
// is cut to fit or refused shows its reason in a tool tip at the box, so that nothing typed or
// pasted is lost without a word.

// Installs the rule on the box (its validator) and the tool tip. A box with a key filter keeps a
// text that breaks its rule whole as typed (TextRuleValidator) and refuses it when it is left or
// Enter is pressed, with the message TypedRefusalMessage: Enter stays in the box with the text as
// typed, to be corrected; leaving the box brings back the text it held when it was entered (or was
// last given by the program), reported as an edit (textEdited) so that what the box feeds follows.
TextRuleValidator *SetTextRule(QLineEdit *edit, CharFilter filter, int maxBytes);
// The same for the text part of an editable combo box.
TextRuleValidator *SetTextRule(QComboBox *combo, CharFilter filter, int maxBytes);
// The rule and its tool tip without the refusal on leaving, for a box or a grid cell that refuses a
// text breaking its rule itself.
TextRuleValidator *SetTextRuleShown(QLineEdit *edit, CharFilter filter, int maxBytes);

// The reason the text the user typed or pasted into the box breaks its text rule
// (TextRuleValidator::breach); empty when it keeps to it, when the box has no such rule, and for a
// text the program put in (QLineEdit::isModified is false).
QString TextRuleRefusal(const QLineEdit *edit);
// Before a save reads the boxes of `window`: while a box there that can be edited (not a grid's cell
// editor) holds a text its rule refuses, the message naming the box is shown, the box is brought
// forward (bringForward, else it takes the focus) and the answer is false, so that nothing is stored
// but what the boxes hold.
bool BoxesHoldTheirRules(QWidget *window, const std::function<void(QWidget *)> &bringForward = {});

// The width at which a box shows a text of maxBytes bytes whole, double-byte or digits: half a
// full-width character per byte, and at least one digit per byte, plus the box's frame.
int TextBoxWidth(const QLineEdit *edit, int maxBytes);
// Makes the box at least that wide.
void FitTextBoxWidth(QLineEdit *edit, int maxBytes);

// The caption of a box as messages name it: its accessible name, else the text of the label whose
// buddy it is, else its object name.
QString FieldCaption(const QWidget *box);
// The same without the object name: empty for a box that shows no caption of its own.
QString ShownCaption(const QWidget *box);

// A box of a number: when it is left (or Enter is pressed) holding a text that is no number of the
// kind ("1.2.3", "5-", a figure beyond the range of money), or one not above `above`, the message
// "「歩留り(%)」に無効な数値が入力されました。" is shown and the box takes back the text it had when
// it got the focus, reported as an edit (textEdited) so that what the box feeds follows it.
void SetNumberRule(QLineEdit *edit, NumberKind kind, std::optional<double> above = std::nullopt);
// True when the box's text passes its number rule (or it has none).
bool NumberRuleHolds(const QLineEdit *edit);

// A rule on the value of a box of a text rule (a loss rate of 0 or more and below 100): `rule`
// answers the reason a text is refused, or nothing. A refused text is kept in the box as typed,
// never cut to a shorter one that would pass (150 to 15); its reason shows at the box as it is
// typed, and as a message when the box is left or Enter is pressed; the box keeps the text until it
// is corrected, and what reads the box asks ValueRuleRefusal before it takes the value.
void SetValueRule(QLineEdit *edit, CharFilter filter, int maxBytes, std::function<QString(const QString &)> rule);
// The reason the box's text is refused by its value rule, or first by its text rule (a character or
// a length it cannot hold); empty when it holds (or there is no value rule).
QString ValueRuleRefusal(const QLineEdit *edit);
// The text the box held when it was last entered or left holding its rules, or last given by the
// program: what to go on with while it holds a text a rule refuses (1,500 typed over 510 gives 510,
// never the 1 typed on the way). The box's own text when it has no rule.
QString LastHeldText(const QLineEdit *edit);
