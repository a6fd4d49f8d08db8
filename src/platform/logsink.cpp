// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/logsink.h"

QString LogSink::excerpt(const QString &text, int maxCharacters)
{
    qsizetype length = qMin(text.size(), qsizetype(qMax(0, maxCharacters)));
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length; // never half a character
    QString out;
    out.reserve(length + 32);
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (length < text.size())
        out += QStringLiteral("... (%1 characters in all)").arg(text.size());
    return out;
}
