#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Code page 932 (Shift_JIS with the NEC and IBM extensions): the encoding of exchanged files and
// the measure of text widths in the database and in report layouts.

// Bytes the text takes in code page 932: one for ASCII and half-width katakana, two for every other
// character (whether the code page can encode it is CanEncodeCp932's question).
int Cp932ByteLength(QStringView text);
// True when every character of the text has a code page 932 form.
bool CanEncodeCp932(QStringView text);
// The first character without a code page 932 form, or a null QChar when there is none.
QString FirstNonCp932Char(QStringView text);
QByteArray EncodeCp932(QStringView text);
QString DecodeCp932(const QByteArray &bytes);
// Strict forms for exchanged files: nullopt when a character has no code page 932 form (encoding)
// or a byte sequence is no code page 932 character (decoding); *badOffset then gets the offset of
// the first offending character of the text, or of the first offending byte.
std::optional<QByteArray> EncodeCp932Strict(QStringView text, qsizetype *badOffset = nullptr);
std::optional<QString> DecodeCp932Strict(const QByteArray &bytes, qsizetype *badOffset = nullptr);

// True when the text has no double-byte character of code page 932: every character is ASCII or a
// half-width katakana (single bytes). An empty text is True.
bool IsAllSingleByte(QStringView text);
// True when every character is 0-9, A-Z or a-z (half-width). An empty text is True.
bool IsHalfWidthAlnum(QStringView text);
// The text in full-width characters: ASCII letters, digits and signs, the blank, and half-width
// katakana with their voiced and semi-voiced marks joined ("ｶﾞ1A" gives "ガ１Ａ"). Characters that
// have no half-width form stay as they are.
QString ToFullWidth(QStringView text);
