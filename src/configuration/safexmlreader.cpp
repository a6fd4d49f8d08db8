#include "configuration/safexmlreader.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace {
void setError(QString *message, int *line, int *column, const QString &text, qint64 atLine, qint64 atColumn)
{
    if (message)
        *message = text;
    if (line)
        *line = int(atLine);
    if (column)
        *column = int(atColumn);
}
} // namespace

bool SafeXmlReader::read(const QByteArray &content, QDomDocument &document, QString *errorMessage,
                         int *errorLine, int *errorColumn)
{
    QXmlStreamReader reader(content);
    qint64 expanded = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxDepth) {
                setError(errorMessage, errorLine, errorColumn,
                         QStringLiteral("Elements nest deeper than %1 levels").arg(kMaxDepth),
                         reader.lineNumber(), reader.columnNumber());
                return false;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes)
                expanded += attribute.value().size();
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
            expanded += reader.text().size();
            break;
        default:
            break;
        }
        if (expanded > kMaxExpandedCharacters) {
            setError(errorMessage, errorLine, errorColumn,
                     QStringLiteral("Document expands to more than %1 characters").arg(kMaxExpandedCharacters),
                     reader.lineNumber(), reader.columnNumber());
            return false;
        }
    }
    // A plain syntax error is left to the DOM parser, which reports it the same way.
    return document.setContent(content, false, errorMessage, errorLine, errorColumn);
}
