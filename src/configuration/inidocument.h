// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The settings file as text, in the INI dialect Qt's settings store writes, kept
// line by line: reading a value decodes it as Qt would, and changing one rewrites
// only its line, so comments, unknown keys and the order the user gave the file
// survive every save.
//
// Keys are "group/name". Qt reads the section "[General]" (any case) as keys with
// no group and writes the group "general" as "[%General]"; both are handled here,
// so "general/..." keys are found whatever wrote the file last.
class IniDocument
{
public:
    // Parses bytes; false (the document then empty) with the line and the reason in
    // *error when they are not a settings file: a NUL byte, text that is not UTF-8,
    // a section header without "]", or a line that is neither a section, a
    // comment nor "key=value".
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    QByteArray toBytes() const;

    // The value of a key as text, as Qt would read it; nothing when the key is
    // absent, or when its value is not text (a typed "@Variant(...)" and the like,
    // or "@Invalid()"). A list ("a, b") reads as the text it was written as.
    std::optional<QString> text(const QString &key) const;
    bool contains(const QString &key) const;
    // Every key, in file order, each once.
    QStringList keys() const;

    // Sets a key to a text value, escaped as Qt escapes it: the last line of the
    // key is rewritten in place and any other lines of it are removed; a new key
    // goes to the end of its group's section (made when missing).
    void setText(const QString &key, const QString &value);
    void remove(const QString &key);

    // Keys of a hand-written "[General]" section, which Qt reads as keys without a
    // group: text() reads them as "general/..." when "[%General]" does not have
    // them, and setText() moves them there.
    QStringList keysWithoutGroup() const;

    // Qt's escaping of one text value, for a line "key=<this>".
    static QByteArray escapedValue(const QString &value);
    // Qt's decoding of the text after "=", when it is text.
    static std::optional<QString> decodedValue(const QByteArray &raw);

private:
    struct Line
    {
        QByteArray raw; // as in the file, with its line ending
        QString key; // "group/name" for an entry, empty otherwise
        int valueStart = -1; // offset of the value in raw, for an entry
    };
    struct Section
    {
        QString group; // "" for keys without a group, "general" for [%General]
        QList<Line> lines; // the header line first, unless it is the file's start
        bool hasHeader = false;
    };

    // The line holding key's value, as a (section, line) pair; the last one when
    // several lines set it, as Qt reads them.
    bool find(const QString &key, int *section, int *line) const;
    int sectionFor(const QString &group);
    QByteArray lineEnding() const;

    QList<Section> m_sections;
};
