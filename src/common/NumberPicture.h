#pragma once

#include <QString>
#include <QStringView>

// Number pictures and edit masks as the company settings hold them (the print format of slip
// numbers, FoundInfo.FukaFormat) and as grids show amounts ("#,##0", "##0.0%").

// A number laid into a number picture:
//   0   a digit, "0" when the number has none there      #   a digit, nothing when none
//   .   the decimal point (the first one counts)         ,   thousands commas anywhere left of it
//   "..." or '...'   literal text                         ;   sections: positive;negative;zero
// Any other character is literal text and stays at its place between the digits; integer digits
// beyond the picture's places go in front of the first place. The number is rounded half away from
// zero (on 15 significant digits) at the picture's decimals; decimals of "#" that are zero are left
// out, and so is the point when no decimal remains. With one section a negative number gets a "-"
// in front; a negative or zero section that is empty uses the positive one. An empty picture
// gives the general text of the number.
QString FormatFloatPicture(double value, QStringView picture);

// A text laid into an edit mask "mask;keep-literals;blank" (the last two fields optional):
//   0 9 # L l A a C c   places that take the next character of the text (blank when it runs out)
//   \x   the character x as a literal        > <   upper / lower case from here; <> neither
//   !    the text fills the places from the right (blanks in front instead of behind)
// Any other character of the mask is a literal. With keep-literals "0" the text holds only the
// characters of the places and the literals are put in; otherwise the text holds the literals too
// and a literal of the text that matches the mask's is passed over.
QString FormatMaskText(QStringView mask, QStringView text);

// The print form of a slip number: a text of only "+", "-", "." and digits goes through the number
// picture fmt; any other text through the edit mask fmt. A text of those characters that is no
// number (such as "1-2") is returned unchanged.
QString FormatNumOrMask(QStringView text, QStringView fmt);
