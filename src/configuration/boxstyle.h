// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDomElement>
#include <QString>

// How a box is drawn. The default style follows the colour settings live; a style
// read from a "style" element starts from the settings at load time and overrides
// them attribute by attribute.
class BoxStyle
{
public:
    BoxStyle();
    explicit BoxStyle(const QDomElement &element);
    // The default style showing a control's name: colours from the settings,
    // the text in a small font.
    static BoxStyle label(const QString &text);
    ~BoxStyle();

    BoxStyle(const BoxStyle &) = default;
    BoxStyle &operator=(const BoxStyle &) = default;

    void load(const QDomElement &element);

    bool fromXml() const { return m_fromXml; }
    // Stored values for a style from XML, the colour settings otherwise.
    float opacity() const;
    QString textColor() const;
    QString focusColor() const;
    QString blurColor() const;

    const QString &imagePath() const { return m_imagePath; }
    const QString &text() const { return m_text; }
    const QString &font() const { return m_font; }
    int fontSize() const { return m_fontSize; }
    bool rounded() const { return m_rounded; }

private:
    bool m_fromXml = false;
    float m_opacity = 0.0f;
    QString m_imagePath;
    QString m_text;
    QString m_font = QStringLiteral("Arial");
    qint32 m_fontSize = 20;
    QString m_textColor;
    QString m_focusColor;
    QString m_blurColor;
    bool m_rounded = false;
};
