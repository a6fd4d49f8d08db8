#pragma once

#include "configuration/programcontext.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

class AbstractItem;
class Box;

// Menus and program boxes read from the XML files beside the program, and the
// queries that turn them (or the screen grid) into items.
class Configuration
{
public:
    // Loads everything from the directories beside the running program.
    Configuration();
    // Same, with an explicit program directory instead of the running program's.
    explicit Configuration(const QString &applicationDir);
    ~Configuration();

    Configuration(const Configuration &) = delete;
    Configuration &operator=(const Configuration &) = delete;

    void loadDirectory(const QString &subDirectory);
    void loadFile(const QString &path);
    // Logs the outcome; returns whether the file follows the schema.
    bool validateFile(const QString &path);

    // Program-specific selection.
    void programItems(const ProgramContext &context, QList<AbstractItem *> &items) const;
    void menuItems(const QString &menuId, QList<AbstractItem *> &items) const;

    // Zoom grid; n is read from "general/squareNumber" at every call.
    QList<Box *> createGrid(const QRect &region, quint16 depth) const;
    bool canZoomIn(int depth) const;
    void zoomIn(const Box *box, QList<AbstractItem *> &items) const;
    void zoomOut(const Box *box, QList<AbstractItem *> &items) const;
    QRect parentGridRegion(const Box *box) const;
    QList<Box *> findTopLevelList(const Box *box) const;

    const QMap<QString, QList<Box *>> &programs() const { return m_programs; }
    const QMap<QString, QList<Box *>> &menus() const { return m_menus; }

    // Geometry of the whole (virtual) desktop, in pixels.
    static QRect desktopGeometry();
    // Tests may pin the desktop geometry; an invalid rectangle restores the real one.
    static void setDesktopGeometryOverride(const QRect &geometry);

private:
    QString m_applicationDir;
    QMap<QString, QList<Box *>> m_programs;
    QMap<QString, QList<Box *>> m_menus;
};
