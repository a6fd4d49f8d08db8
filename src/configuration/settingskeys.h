#pragma once

#include <QString>

class QSettings;

// Every key of the settings store, with its type and its default, in one place.
// writeDefaultSettings writes the defaults of the keys it owns at every start;
// readers name a key through these constants instead of spelling it, and read
// numbers through the typed helpers below (the store is a file anyone may edit).
namespace SettingsKeys {

template<typename T>
struct Key
{
    const char *path; // "group/name", as stored
    T defaultValue;

    QString name() const { return QString::fromLatin1(path); }
};

using TextKey = Key<const char *>;

// general
// The language of texts and translations ("en_US", "fr_FR"). None is written:
// a missing language lets the desktop's language decide; a stored empty one
// becomes "en_US".
inline constexpr TextKey Language { "general/language", "en_US" };
inline constexpr Key<int> SquareNumber { "general/squareNumber", 3 };
inline constexpr Key<bool> CustomCheck { "general/customCheck", true };
inline constexpr TextKey CustomXmlPath { "general/customXMLPath", "./config/" };
// The name of the keyboard profile in use; empty for none.
inline constexpr TextKey Profile { "general/profile", "" };

// color: the box styles' colours and opacity.
inline constexpr TextKey FocusColor { "color/focus", "#aa0022" };
inline constexpr TextKey BlurColor { "color/blur", "#624768" };
inline constexpr Key<double> Opacity { "color/opacity", 0.5 };
inline constexpr TextKey TextColor { "color/text", "#ffffff" };

// server
inline constexpr TextKey ServerPort { "server/port", "5900" };
inline constexpr Key<bool> PasswordCheck { "server/passwordCheckBox", false };
inline constexpr TextKey Password { "server/password", "" };

// Keys not written at start: a missing or blank value reads as the default.
inline constexpr TextKey EegHost { "eeg/host", "localhost" };
// The eye tracker's camera, "eyetrack/camera" (default "0"), is read by the
// eye-tracking module itself: eyetrack/camerasetting.h.

// The stored text of a key, as stored (no default applied).
QString text(const QSettings &settings, const TextKey &key);
// The stored text, trimmed; missing or blank gives the key's default.
QString textOrDefault(const QSettings &settings, const TextKey &key);
// Numbers convert without overflow whatever the stored variant holds.
int number(const QSettings &settings, const Key<int> &key);
float number(const QSettings &settings, const Key<double> &key);
// The language setting, or the desktop's language when none is stored.
QString language(const QSettings &settings);

} // namespace SettingsKeys
