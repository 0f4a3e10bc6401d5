#pragma once

#include "data/Schema.h"

#include <QByteArray>
#include <QVariant>

// Fields of PostgreSQL's COPY text format, read.
namespace backup {

// One field of COPY's text format with its escapes undone.
QByteArray unescapeCopy(const char *p, qsizetype n);
// A value of COPY's text output as SQLite stores it (see DbValue).
QVariant fromCopyText(const QByteArray &text, ColType type);
// Whether a column of numeric affinity could store the text as a number: blanks, a sign, digits
// with a point among them, an exponent, blanks (wider than what SQLite reads as a number: the
// digits of an exponent may be missing).
bool couldBeNumber(const char *p, qsizetype n);
// Whether the field is digits and separators in that pattern ('9' a digit, anything else itself).
bool fieldLike(const char *p, qsizetype n, const char *pattern);
// The number the n digits at p write.
int digitsOf(const char *p, int n);

} // namespace backup
