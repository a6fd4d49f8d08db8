// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "configuration/inidocument.h"
#include "configuration/settingskeys.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

#include <optional>

// The user's settings, read through one object: every reader gets a value of the
// key's type, within its bounds, or the key's default (SettingsKeys), whatever
// the file holds. The file is read once and again only when it has changed on
// disk (another VEK, a hand edit), so a value written elsewhere is seen by the
// next read without a parse per read.
//
// The file is never damaged by the program: a file that cannot be read or parsed
// (a folder in its place, no permission, over kMaxFileBytes, not a settings file)
// is left exactly as it is, the defaults are used and problem() says why. Writes
// are atomic and checked (AtomicFile) and happen only when a value changes; a
// value that could not be saved still applies until the program ends.
class SettingsStore
{
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // The program's store, at defaultFilePath() unless pointed elsewhere.
    static SettingsStore &instance();
    // The file Qt's settings store uses for this application (QSettings's paths,
    // organization and application names), found without reading it.
    static QString defaultFilePath();

    explicit SettingsStore(const QString &filePath);

    // Points the store at another file; the next read reads it.
    void setFilePath(const QString &filePath);
    QString filePath() const;

    int value(const SettingsKeys::Key<int> &key);
    double value(const SettingsKeys::Key<double> &key);
    bool value(const SettingsKeys::Key<bool> &key);
    // The trimmed text; the default when it is missing, blank or not of its kind.
    QString value(const SettingsKeys::TextKey &key);
    // The language of the user interface: the stored one, the desktop's (the
    // system locale) when none is stored.
    QString language();

    // A stored value as text, as it stands (no default, no check); nothing when
    // the key is absent or does not hold text.
    std::optional<QString> storedText(const QString &key);
    bool contains(const QString &key);
    // Every stored key, in file order ("general/..." for the keys of a
    // "[General]" section), then those not saved yet.
    QStringList keys();

    // Saves values as text, in one write of the file, if any of them differs from
    // what is stored. False, with the reason in *error and one log line, when the
    // file could not be written: it is then left as it was, and the values apply
    // until the program ends (and go with the next save that succeeds).
    using Change = std::pair<QString, QString>;
    bool save(const QList<Change> &changes, QString *error = nullptr);
    bool set(const SettingsKeys::Key<int> &key, int value, QString *error = nullptr);
    bool set(const SettingsKeys::Key<double> &key, double value, QString *error = nullptr);
    bool set(const SettingsKeys::Key<bool> &key, bool value, QString *error = nullptr);
    bool set(const SettingsKeys::TextKey &key, const QString &value, QString *error = nullptr);

    // Removes a key (a value that a later version no longer wants).
    bool remove(const QString &key, QString *error = nullptr);

    // Why the file could not be read, or an empty text when it could (or does
    // not exist yet).
    QString problem();
    // Whether the file on disk is the one the values come from, so writing it
    // keeps what it holds.
    bool isWritable();
    // Changes whenever a read may give another value than before.
    quint64 revision();
    // Reads the file again even when it looks unchanged.
    void reload();

    // Typed conversions of stored texts, as the store applies them: nothing when
    // the text is not of the type.
    static std::optional<int> toInt(const QString &text);
    static std::optional<double> toReal(const QString &text);
    static std::optional<bool> toBool(const QString &text);
    static QString fromReal(double value);

private:
    struct Signature
    {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = -1, modified = 0;
        bool operator==(const Signature &other) const;
    };
    static Signature signatureOf(const QString &path);

    void refresh(); // with m_mutex held
    void load();
    std::optional<QString> current(const QString &key) const; // pending over the file
    // The text a typed read starts from: nothing when missing or blank, or when it
    // is no text (told once).
    std::optional<QString> readable(const QString &key);
    void report(const QString &key, const QString &text, const QString &message);

    mutable QMutex m_mutex;
    QString m_path;
    bool m_loaded = false;
    Signature m_signature;
    IniDocument m_document;
    // False when the file exists but could not be read: it is then never written.
    bool m_readable = true;
    QString m_problem;
    // Values set in this run and not yet saved.
    QMap<QString, QString> m_pending;
    QSet<QString> m_reported;
    quint64 m_revision = 1;
};
