// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// The one way into the program for XML that comes from outside (menu, box and
// profile files, and any file added later): bounded, and without DTD processing.
//
// - A file larger than kMaxFileBytes, or that is not a regular file, is refused
//   before anything is read from it.
// - The text is decoded from what the document says: a byte-order mark (UTF-8,
//   UTF-16, UTF-32), else the encoding of its XML declaration (UTF-8 or Latin-1),
//   else UTF-8 when the bytes are valid UTF-8 and Latin-1 otherwise (files of
//   older writers carry Latin-1 without saying so).
// - A document type declaration is accepted only as a bare name
//   (<!DOCTYPE profil>): any internal subset or external identifier is refused,
//   so no entity is ever declared, loaded or expanded.
// - Elements nest at most limits.maxDepth levels, and at most limits.maxCounted
//   elements named limits.countedElement are accepted.
// A streaming pass checks all of this and stops at the first fault, before a DOM
// is built; the DOM parser then only ever sees documents within the bounds.
class SafeXmlReader
{
public:
    // Far above any real menu, box or profile file.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;

    enum class Status {
        Ok,
        Unreadable, // the file cannot be opened or read
        Refused, // outside the bounds above
        Malformed // not well-formed XML, or text that cannot be decoded
    };

    // What went wrong, for a log line: the message quotes at most a few hundred
    // characters of the document. Line and column are 1-based when known, 0 else.
    struct Outcome
    {
        Status status = Status::Ok;
        QString message;
        int line = 0;
        int column = 0;

        bool ok() const { return status == Status::Ok; }
    };

    struct Limits
    {
        int maxDepth = kMaxDepth;
        // When not empty: more than maxCounted elements of this name, at any depth,
        // refuse the document (the parse stops at the first one too many).
        QString countedElement;
        int maxCounted = 0;
    };

    // Reads a whole file of at most maxBytes bytes (Unreadable or Refused otherwise).
    static Outcome readFile(const QString &path, QByteArray &content, qint64 maxBytes = kMaxFileBytes);

    // Decodes a document's bytes into text (see above); Malformed when they
    // cannot be.
    static Outcome decode(const QByteArray &content, QString &text);

    // Checks and parses a document (no namespace processing).
    static Outcome parse(const QByteArray &content, QDomDocument &document, const Limits &limits);
    static Outcome parse(const QByteArray &content, QDomDocument &document);

    // readFile, then parse; the bytes read are left in content when asked for.
    static Outcome load(
        const QString &path, QDomDocument &document, const Limits &limits, QByteArray *content = nullptr);
    static Outcome load(const QString &path, QDomDocument &document);
};
