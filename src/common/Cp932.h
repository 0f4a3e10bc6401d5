#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Code page 932 (Shift_JIS as Windows writes it): the encoding of exchanged files and the measure
// of text widths in the database and in report layouts.

// Bytes the text takes in code page 932; a character it cannot encode counts as one byte ("?").
int Cp932ByteLength(QStringView text);
// True when every character of the text has a code page 932 form.
bool CanEncodeCp932(QStringView text);
// The first character without a code page 932 form, or a null QChar when there is none.
QString FirstNonCp932Char(QStringView text);
QByteArray EncodeCp932(QStringView text);
QString DecodeCp932(const QByteArray &bytes);
