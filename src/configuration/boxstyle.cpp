// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/boxstyle.h"

#include "configuration/languages.h"
#include "configuration/stylesettings.h"

// Holds the look of a box, whose colours and opacity come from one of two sources, chosen by
// m_fromXml. A default or label style asks StyleSettings at each call, while a style read from an
// element copies the settings once and lets attributes override them. Image, text, font, size and
// rounding have no setting behind them here and are returned straight from the fields.
BoxStyle::BoxStyle() = default;

BoxStyle::BoxStyle(const QDomElement &element)
    : m_fromXml(true)
{
    load(element);
}

BoxStyle::~BoxStyle() = default;

BoxStyle BoxStyle::label(const QString &text)
{
    BoxStyle style;
    style.m_text = text;
    style.m_fontSize = 9;
    return style;
}

void BoxStyle::load(const QDomElement &element)
{
    // These copies have to come before the attributes are read, or they would overwrite them.
    m_focusColor = StyleSettings::focusColor();
    m_blurColor = StyleSettings::blurColor();
    m_opacity = StyleSettings::opacity();
    m_textColor = StyleSettings::textColor();

    if (element.hasAttribute(QStringLiteral("opacity")))
        m_opacity = element.attribute(QStringLiteral("opacity")).toFloat();
    if (element.hasAttribute(QStringLiteral("imagePath")))
        m_imagePath = element.attribute(QStringLiteral("imagePath"));

    // Text in the language the program speaks (its translations' too):
    // "<code>-text" before "text".
    const QString localized = Languages::codeOf(Languages::current()) + QStringLiteral("-text");
    // Presence decides, not content: with the code "fr", an empty "fr-text" still wins over a
    // filled "text".
    if (element.hasAttribute(localized))
        m_text = element.attribute(localized);
    else if (element.hasAttribute(QStringLiteral("text")))
        m_text = element.attribute(QStringLiteral("text"));

    if (element.hasAttribute(QStringLiteral("font")))
        m_font = element.attribute(QStringLiteral("font"));
    // Text that is not a number gives 0 here, not the default of 20.
    if (element.hasAttribute(QStringLiteral("fontSize")))
        m_fontSize = element.attribute(QStringLiteral("fontSize")).toInt(nullptr, 10);
    if (element.hasAttribute(QStringLiteral("textColor")))
        m_textColor = element.attribute(QStringLiteral("textColor"));
    if (element.hasAttribute(QStringLiteral("focusColor")))
        m_focusColor = element.attribute(QStringLiteral("focusColor"));
    if (element.hasAttribute(QStringLiteral("blurColor")))
        m_blurColor = element.attribute(QStringLiteral("blurColor"));
    // "TRUE" counts as well, but "1" or "yes" leaves the corners as they were.
    if (element.hasAttribute(QStringLiteral("rounded"))
        && element.attribute(QStringLiteral("rounded")).compare(QStringLiteral("true"), Qt::CaseInsensitive)
            == 0)
        m_rounded = true;
}

float BoxStyle::opacity() const
{
    return m_fromXml ? m_opacity : StyleSettings::opacity();
}

QString BoxStyle::textColor() const
{
    return m_fromXml ? m_textColor : StyleSettings::textColor();
}

QString BoxStyle::focusColor() const
{
    return m_fromXml ? m_focusColor : StyleSettings::focusColor();
}

QString BoxStyle::blurColor() const
{
    return m_fromXml ? m_blurColor : StyleSettings::blurColor();
}
