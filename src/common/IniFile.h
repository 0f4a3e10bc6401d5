#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The settings file held in memory: section and key names match without regard to case, sections
// and keys keep the order in which they were read or first written, and the disk is only touched
// by load() and save(). Booleans are written "1"/"0" and read as true when the value reads as an
// integer other than 0; a value that does not read as an integer, or is outside the caller's range,
// gives the caller's default.
class IniFile {
public:
    IniFile() = default;
    // Loads fileName when it exists (UTF-8, or code page 932 when the file is not valid UTF-8).
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Replaces the contents with the file's; a missing file gives an empty object. A file in UTF-16
    // (with its byte-order mark, or plainly UTF-16 text) is read as such. False, with an empty
    // object and loadError() saying why, when the file exists but cannot be read as text.
    bool load();
    // Why the last load() failed; empty after a successful one.
    const QString &loadError() const { return m_loadError; }
    // Writes the whole object to fileName() in UTF-8, atomically (a temporary file renamed over the
    // old one), creating the folder when missing; every write and the flush to the disk are checked
    // before the old file is replaced. False when it could not be written (saveError() says why, and
    // the old file is unchanged), and also when the last load() of the file failed: a file that
    // could not be read is never overwritten.
    bool save() const;
    // Why the last save() could not write the file, for the user; empty after a successful save and
    // when save() declined a file that could not be read.
    const QString &saveError() const { return m_saveError; }

    void parse(const QString &text);
    QString toText() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    int readInteger(const QString &section, const QString &key, int def, int min, int max) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    double readFloat(const QString &section, const QString &key, double def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeFloat(const QString &section, const QString &key, double value);

    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);
    void clear() { m_sections.clear(); }

    bool isModified() const { return m_modified; }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QStringList other; // comment and blank lines kept in place at the section's end
    };
    const Section *findSection(const QString &name) const;
    Section &section(const QString &name);
    const Entry *findEntry(const QString &section, const QString &key) const;

    QString m_fileName;
    QString m_loadError;
    mutable QString m_saveError;
    std::vector<Section> m_sections;
    QStringList m_leading; // lines before the first section
    mutable bool m_modified = false;
};

// What the program says once at start-up when its settings file cannot be read (load() false): the
// file, why, and that the run goes on with the default settings (the sample database) and leaves
// the file as it is.
QString SettingsUnreadableText(const IniFile &ini);

// What the program says when its settings could not be saved (save() false with a saveError()):
// the file, why, and that the old file stays as it was.
QString SettingsNotSavedText(const IniFile &ini);
