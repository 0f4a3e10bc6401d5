#pragma once

#include "widgets/TextRules.h"

class QComboBox;
class QLineEdit;

// Input boxes that keep to a text rule (characters and code page 932 bytes) and say so: input that
// is cut to fit or refused shows its reason in a tool tip at the box, so that nothing typed or
// pasted is lost without a word.

// Installs the rule on the box (its validator) and the tool tip.
TextRuleValidator *SetTextRule(QLineEdit *edit, CharFilter filter, int maxBytes);
// The same for the text part of an editable combo box.
TextRuleValidator *SetTextRule(QComboBox *combo, CharFilter filter, int maxBytes);

// The width at which a box shows a text of maxBytes bytes whole, double-byte or digits: half a
// full-width character per byte, and at least one digit per byte, plus the box's frame.
int TextBoxWidth(const QLineEdit *edit, int maxBytes);
// Makes the box at least that wide.
void FitTextBoxWidth(QLineEdit *edit, int maxBytes);
