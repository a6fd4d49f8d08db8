// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Checks XML files against an XML Schema with libxml2.
//
// Files are outside input: both the schema and the documents are read into
// memory and parsed without network access, without loading a DTD and without
// substituting entities, while an entity loader that refuses every external
// resource is in place. libxml2's own messages are collected (see messages())
// and logged at debug level instead of going to standard error.
//
// Not thread-safe: libxml2's entity loader is process-wide, so use it from one
// thread (the GUI thread loads the configuration).
class SchemaValidator
{
public:
    SchemaValidator();
    ~SchemaValidator();

    SchemaValidator(const SchemaValidator &) = delete;
    SchemaValidator &operator=(const SchemaValidator &) = delete;

    // Reads and compiles the schema; false when the file cannot be read, is not
    // well-formed or is not a valid XML Schema.
    bool loadSchema(const QString &schemaPath);
    bool hasSchema() const;

    // Whether the file is well-formed and follows the loaded schema; false when
    // no schema is loaded or the file cannot be read (or is over the size bound
    // of SafeXmlReader).
    bool validate(const QString &xmlPath);
    // The same for a document already read; documentPath names it in messages.
    bool validateContent(const QByteArray &content, const QString &documentPath);

    // libxml2's messages of the last loadSchema() or validate() call.
    const QStringList &messages() const { return m_messages; }

    struct Private;

private:
    std::unique_ptr<Private> d;
    QStringList m_messages;
};
