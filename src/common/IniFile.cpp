/*
 * Holds a settings file in memory as ordered sections of key and value entries, with typed reads
 * and writes on top. The constructor loads the file; edits stay in memory until save() writes the
 * whole text out again. A load error is remembered and blocks save(), so a file that could not be
 * read is not replaced by defaults. Section and key names match without regard to case and keep
 * their first spelling. Comments and other unrecognised lines are kept too, though their place
 * within a section may change.
 */
#include "common/IniFile.h"

#include "common/Conversions.h"
#include "common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>

// The result of load() is not returned here; a failure shows in loadError().
IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

// A missing file counts as loaded and empty, so that save() can create it. After a failure the
// sections are empty and reads give their defaults.
bool IniFile::load()
{
    m_sections.clear();
    m_leading.clear();
    m_modified = false;
    m_loadError.clear();
    QFile file(m_fileName);
    if (!file.exists())
        return true;
    if (QFileInfo(m_fileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        m_loadError = QFileInfo(m_fileName).isDir() ? QStringLiteral("フォルダです") : file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_loadError = file.errorString();
        return false;
    }
    QString text;
    // UTF-16, as some editors save: by its byte-order mark, or by the zero bytes of its ASCII.
    const bool le = bytes.startsWith("\xFF\xFE") || (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0);
    // Plain ASCII in UTF-16 has a zero in every other byte: "[" is 5B 00 in little-endian order
    // and 00 5B in big-endian, so the first two bytes tell the order without a mark.
    const bool be = bytes.startsWith("\xFE\xFF") || (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0);
    if (le || be) {
        // Stateless makes an incomplete sequence at the end, such as an odd last byte, an error
        // instead of leaving it pending for a next call.
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = utf16.decode(bytes);
        if (utf16.hasError()) {
            m_loadError = QStringLiteral("UTF-16 として読めない文字があります");
            return false;
        }
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            // Bytes that are not valid UTF-8 are taken as Japanese Windows text. UTF-8 has to be
            // tried first, since its bytes often decode as this code page too, only to wrong
            // characters. save() writes UTF-8 whichever encoding was read.
            QStringDecoder cp932("windows-31j");
            if (cp932.isValid())
                text = cp932.decode(bytes);
        }
    }
    if (text.contains(QChar(0))) {
        m_loadError = QStringLiteral("テキストファイルではありません");
        return false;
    }
    // A mark left in place would stand before the first "[" and keep that line from being seen as
    // a section header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    parse(text);
    // parse() sets the flag, but loading is not an edit.
    m_modified = false;
    return true;
}

// Refuses without a file name or after a failed load; saveError() is then empty, as no write was
// tried. The modified flag is cleared only after a successful write.
bool IniFile::save() const
{
    m_saveError.clear();
    if (m_fileName.isEmpty() || !m_loadError.isEmpty())
        return false;
    // Creates the folder for a first save.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    m_saveError = WriteFileWhole(m_fileName, toText().toUtf8());
    if (!m_saveError.isEmpty())
        return false;
    m_modified = false;
    return true;
}

// Call it before the next save(), which clears the reason it quotes.
QString SettingsNotSavedText(const IniFile &ini)
{
    return ini.saveError() + QStringLiteral("\n設定は保存されませんでした。前の設定ファイルはそのまま残っています。");
}

// Goes line by line with current as the section being filled, null until the first header. A
// repeated header leads back to the existing section, so its entries are merged.
void IniFile::parse(const QString &text)
{
    m_sections.clear();
    m_leading.clear();
    Section *current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Text ending in a newline splits into one extra empty piece, which is no line of the
        // file.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            current = &section(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        // Splits at the first "=", so "a=b=c" is key a with value "b=c". The key is trimmed, the
        // value keeps its blanks.
        const qsizetype eq = line.indexOf(u'=');
        const bool comment = trimmed.startsWith(u';') || trimmed.startsWith(u'#');
        // Lines before the first header are kept as they stand, even "key=value" ones, which reads
        // do not find.
        if (!current) {
            m_leading.append(line);
            continue;
        }
        // Blank lines are dropped because toText() puts one after each section; kept, they would
        // grow with every load and save.
        if (eq < 0 || comment) {
            if (!trimmed.isEmpty())
                current->other.append(line);
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        bool found = false;
        for (Entry &e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value; // the last of duplicated keys wins
                found = true;
                break;
            }
        }
        if (!found)
            current->entries.push_back({key, value});
    }
    m_modified = true;
}

// Writes a section's entries first and its other lines after them, so a comment between two keys
// moves below the keys. Line ends become "\n".
QString IniFile::toText() const
{
    QString out;
    for (const QString &l : m_leading)
        out += l + u'\n';
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry &e : s.entries)
            out += e.key + u'=' + e.value + u'\n';
        for (const QString &l : s.other)
            out += l + u'\n';
        out += u'\n';
    }
    return out;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Creates the section at the end when none matches, so reads use findSection(), which leaves the
// file's content alone. Adding a section may move the others: don't hold a reference across calls.
IniFile::Section &IniFile::section(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    m_sections.push_back({name, {}, {}});
    return m_sections.back();
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    for (const Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out.append(s.name);
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            out.append(e.key);
    return out;
}

// A key with nothing after "=" gives an empty text, not the default.
QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *e = findEntry(section, key);
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    return readInteger(section, key, def, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// An unreadable or out-of-range value gives def, not the nearest bound; def itself is not checked
// against the range.
int IniFile::readInteger(const QString &section, const QString &key, int def, int min, int max) const
{
    const Entry *e = findEntry(section, key);
    if (!e)
        return def;
    const std::optional<qint64> v = ParseInteger(e->value);
    if (!v || *v < min || *v > max)
        return def;
    return int(*v);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const Entry *e = findEntry(section, key);
    if (!e)
        return def;
    const std::optional<qint64> v = ParseInteger(e->value);
    if (!v)
        return def;
    // Any number but 0 is true, so "2" and "-1" read as true.
    return *v != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const Entry *e = findEntry(section, key);
    if (!e)
        return def;
    const std::optional<double> v = ParseFloat(e->value);
    return v ? *v : def;
}

// An existing key keeps its place and spelling; a new one goes last. The object counts as modified
// even when the value is the same.
void IniFile::writeString(const QString &sectionName, const QString &key, const QString &value)
{
    Section &s = section(sectionName);
    m_modified = true;
    for (Entry &e : s.entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    s.entries.push_back({key, value});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, FormatFloat(value));
}

// Leaves the section in place even when its last key goes, and does not create a missing one.
void IniFile::deleteKey(const QString &sectionName, const QString &key)
{
    for (Section &s : m_sections) {
        if (s.name.compare(sectionName, Qt::CaseInsensitive) != 0)
            continue;
        std::erase_if(s.entries, [&](const Entry &e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
        m_modified = true;
    }
}

// Removes the section's comment lines along with its entries.
void IniFile::eraseSection(const QString &sectionName)
{
    std::erase_if(m_sections, [&](const Section &s) { return s.name.compare(sectionName, Qt::CaseInsensitive) == 0; });
    m_modified = true;
}

QString SettingsUnreadableText(const IniFile &ini)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for a placeholder.
    return QStringLiteral("設定ファイル %1 を読み込めません（%2）。\n既定の設定（サンプルデータ）で起動します。"
                          "設定ファイルは上書きしません。")
        .arg(QDir::toNativeSeparators(ini.fileName()), ini.loadError());
}
