// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/schemavalidator.h"

#include "configuration/safexmlreader.h"
#include "platform/logsink.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

namespace {
// No network, no DTD loading, no entity substitution; errors are reported to the
// handlers installed by LibxmlScope.
constexpr int kParseOptions = XML_PARSE_NONET;
// Keeps the log readable when a file is full of errors.
constexpr int kMaxMessages = 20;
// libxml2 quotes names and values of the document in its messages.
constexpr int kMaxMessageCharacters = 300;

#if LIBXML_VERSION >= 21200
using ErrorArgument = const xmlError *;
#else
using ErrorArgument = xmlErrorPtr;
#endif

// For the time of one operation: refuses every external resource and collects
// libxml2's messages instead of letting them reach standard error.
class LibxmlScope
{
public:
    // The initialisers save the current handlers before the body replaces them, so the destructor
    // can put them back and scopes can nest. The message list is held by reference and must
    // outlive the scope.
    explicit LibxmlScope(QStringList &messages)
        : m_messages(messages)
        , m_previousLoader(xmlGetExternalEntityLoader())
        , m_previousStructured(xmlStructuredError)
        , m_previousStructuredContext(xmlStructuredErrorContext)
        , m_previousGeneric(xmlGenericError)
        , m_previousGenericContext(xmlGenericErrorContext)
        , m_outer(s_current)
    {
        s_current = this;
        xmlSetExternalEntityLoader(refuseExternalResource);
        xmlSetStructuredErrorFunc(this, onStructuredError);
        xmlSetGenericErrorFunc(this, onGenericError);
    }

    // Text still waiting for its line end is flushed first, so it is counted before the summary.
    // The summary bypasses add() and its limit: 25 messages give 20 entries and "(5 more
    // messages)".
    ~LibxmlScope()
    {
        flushGeneric();
        if (m_dropped > 0)
            m_messages << QStringLiteral("(%1 more messages)").arg(m_dropped);
        xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
        xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
        xmlSetExternalEntityLoader(m_previousLoader);
        s_current = m_outer;
    }

    LibxmlScope(const LibxmlScope &) = delete;
    LibxmlScope &operator=(const LibxmlScope &) = delete;

    // Public because the schema parser and validation contexts register it themselves, with the
    // scope as context.
    static void onStructuredError(void *context, ErrorArgument error)
    {
        auto *scope = static_cast<LibxmlScope *>(context);
        if (!scope || !error)
            return;
        // libxml2 ends its messages with a line break, which trimmed() removes.
        QString text = QString::fromUtf8(error->message ? error->message : "unknown error").trimmed();
        // For parser errors int2 holds the column, giving "file:line:column: text".
        if (error->file)
            text = QStringLiteral("%1:%2:%3: %4")
                       .arg(QString::fromUtf8(error->file))
                       .arg(error->line)
                       .arg(error->int2)
                       .arg(text);
        else if (error->line > 0)
            text = QStringLiteral("line %1: %2").arg(error->line).arg(text);
        scope->add(text);
    }

private:
    // libxml2 may send one generic message in several calls, so the pieces are gathered in
    // m_generic until one ends with a line break.
    static void onGenericError(void *context, const char *format, ...)
    {
        auto *scope = static_cast<LibxmlScope *>(context);
        if (!scope)
            return;
        char buffer[1024];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        if (length <= 0)
            return;
        // vsnprintf returns the length the full text would have had, not what it wrote. For a text
        // of 3000 bytes the buffer holds 1023 and a terminator, so the length is cut to 1023 to
        // avoid reading past it.
        scope->m_generic += QByteArray(buffer, qMin<int>(length, int(sizeof buffer) - 1));
        if (scope->m_generic.endsWith('\n'))
            scope->flushGeneric();
    }

    // Returning null makes the load fail, for instance when a schema includes another file by its
    // location. The loader gets no context argument, so the scope is found through s_current.
    static xmlParserInputPtr refuseExternalResource(const char *url, const char *id, xmlParserCtxtPtr)
    {
        if (s_current)
            s_current->add(QStringLiteral("external resource refused: %1")
                               .arg(QString::fromUtf8(url ? url : (id ? id : ""))));
        return nullptr;
    }

    void flushGeneric()
    {
        const QString text = QString::fromUtf8(m_generic).trimmed();
        // Emptied even when the text was blank, so the next message starts afresh.
        m_generic.clear();
        if (!text.isEmpty())
            add(text);
    }

    // Past the limit messages are only counted; the destructor reports how many.
    void add(const QString &text)
    {
        if (m_messages.size() < kMaxMessages)
            m_messages << LogSink::excerpt(text, kMaxMessageCharacters);
        else
            ++m_dropped;
    }

    // The innermost scope of this thread, null outside any scope.
    static thread_local LibxmlScope *s_current;

    QStringList &m_messages;
    xmlExternalEntityLoader m_previousLoader;
    xmlStructuredErrorFunc m_previousStructured;
    void *m_previousStructuredContext;
    xmlGenericErrorFunc m_previousGeneric;
    void *m_previousGenericContext;
    // The scope that was current before this one, made current again by the destructor.
    LibxmlScope *m_outer;
    QByteArray m_generic;
    int m_dropped = 0;
};

thread_local LibxmlScope *LibxmlScope::s_current = nullptr;

// Lets DocPtr release a document with libxml2's own function on every return path.
struct DocDeleter
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses a document from memory, so that libxml2 itself opens nothing; the
// file's URL only names the document in messages.
DocPtr parseDocument(const QByteArray &content, const QString &path, QStringList &messages)
{
    // The parse function takes the length as an int, so a larger size would be cut by the
    // conversion.
    if (content.size() > INT_MAX) {
        messages << QStringLiteral("%1: file too large").arg(LogSink::excerpt(path));
        return nullptr;
    }
    // Encoded as a URL, so blanks and non-ASCII characters in the path are escaped.
    const QByteArray url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) {
        messages << QStringLiteral("out of memory");
        return nullptr;
    }
    DocPtr document(xmlCtxtReadMemory(
        parser, content.constData(), int(content.size()), url.constData(), nullptr, kParseOptions));
    // The document does not belong to the parser context and outlives it. It is null when the
    // content is not well-formed.
    xmlFreeParserCtxt(parser);
    return document;
}

// Reads the whole file, within the size bound of every outside document.
DocPtr readDocument(const QString &path, QStringList &messages)
{
    QByteArray content;
    const SafeXmlReader::Outcome outcome = SafeXmlReader::readFile(path, content);
    if (!outcome.ok()) {
        messages << QStringLiteral("%1: %2").arg(LogSink::excerpt(path), outcome.message);
        return nullptr;
    }
    return parseDocument(content, path, messages);
}
} // namespace

struct SchemaValidator::Private
{
    DocPtr schemaDocument; // the compiled schema may point into it
    xmlSchemaPtr schema = nullptr;

    // The schema goes before its document, because it may still point into it. Calling this with
    // nothing loaded is harmless.
    void reset()
    {
        if (schema)
            xmlSchemaFree(schema);
        schema = nullptr;
        schemaDocument.reset();
    }
};

SchemaValidator::SchemaValidator()
    : d(std::make_unique<Private>())
{
    xmlInitParser();
}

SchemaValidator::~SchemaValidator()
{
    // Needed because schema is a raw pointer: destroying Private alone would release only the
    // document.
    d->reset();
}

bool SchemaValidator::hasSchema() const
{
    return d->schema != nullptr;
}

// The previous schema is dropped before the new one is read, so after a failure hasSchema() is
// false and the old schema is not used by mistake.
bool SchemaValidator::loadSchema(const QString &schemaPath)
{
    m_messages.clear();
    d->reset();
    // Created after the clear and before any libxml2 call. Each return below ends it, which adds
    // the last messages and restores the handlers.
    LibxmlScope scope(m_messages);

    DocPtr document = readDocument(schemaPath, m_messages);
    if (!document)
        return false;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(document.get());
    if (!parser)
        return false;
    // Schema errors go to the same handler as parse errors, so both end up in m_messages in the
    // order they occur.
    xmlSchemaSetParserStructuredErrors(parser, LibxmlScope::onStructuredError, &scope);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!schema)
        return false;
    // Stored only once compilation succeeded. Moving the DocPtr leaves the document at the same
    // address, so the schema's pointers into it stay valid.
    d->schemaDocument = std::move(document);
    d->schema = schema;
    return true;
}

bool SchemaValidator::validate(const QString &xmlPath)
{
    QByteArray content;
    const SafeXmlReader::Outcome outcome = SafeXmlReader::readFile(xmlPath, content);
    if (!outcome.ok()) {
        // validateContent() clears the list itself; this path returns without reaching it.
        m_messages.clear();
        m_messages << QStringLiteral("%1: %2").arg(LogSink::excerpt(xmlPath), outcome.message);
        return false;
    }
    return validateContent(content, xmlPath);
}

// Works on bytes already in memory; documentPath only names the document in messages and is not
// opened. The loaded schema is kept, so many documents can be validated against it in turn.
bool SchemaValidator::validateContent(const QByteArray &content, const QString &documentPath)
{
    m_messages.clear();
    if (!d->schema) {
        m_messages << QStringLiteral("no schema loaded");
        return false;
    }
    LibxmlScope scope(m_messages);

    DocPtr document = parseDocument(content, documentPath, m_messages);
    if (!document)
        return false;
    xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(d->schema);
    if (!validation)
        return false;
    xmlSchemaSetValidStructuredErrors(validation, LibxmlScope::onStructuredError, &scope);
    const int result = xmlSchemaValidateDoc(validation, document.get());
    xmlSchemaFreeValidCtxt(validation);
    // Zero means valid, a positive result is an error code for an invalid document, and a negative
    // one is an internal error; the last two both give false.
    return result == 0;
}
