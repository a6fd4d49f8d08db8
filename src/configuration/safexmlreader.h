#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// Parses XML that comes from outside (configuration and profile files) into a
// DOM, without namespace processing.
//
// Qt's parser never loads external entities or DTDs and caps the expansion of
// any single entity, but a document may still reference a modest entity many
// times and so expand to gigabytes. A streaming pass first measures what the
// document expands to and how deep it nests, and refuses it above the limits
// before any DOM is built.
class SafeXmlReader
{
public:
    // Characters of text and attribute values, after entity expansion.
    static constexpr qint64 kMaxExpandedCharacters = 16 * 1024 * 1024;
    // Element nesting.
    static constexpr int kMaxDepth = 256;

    // Same contract as QDomDocument::setContent: false with a message and the
    // 1-based position of the fault when the document is refused.
    static bool read(const QByteArray &content, QDomDocument &document, QString *errorMessage,
                     int *errorLine, int *errorColumn);
};
