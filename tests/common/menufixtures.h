// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Small menus and helpers shared by the controller, view and action suites; they
// need no controller.

#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "navigation/layer.h"
#include "navigation/menu.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace fixture {

// "Home": three entries in a row and one below the first; its first entry opens
// "Sub", the second reads with no wait, the fourth has no action.
// "Sub": two entries, back (Cancel) and home. "Navigation" and "Event" exist so
// that layers and grid cells have something to open.
inline QString homeMenu()
{
    return QStringLiteral(R"(<menu id="Home">
  <box type="2" x="0" y="0" width="100" height="50"><action id="PopMenu" MenuId="Sub"/></box>
  <box type="2" x="110" y="0" width="100" height="50"><action id="Read" time="0"/></box>
  <box type="2" x="220" y="0" width="100" height="50"><action id="Cancel"/></box>
  <box type="2" x="0" y="60" width="100" height="50"/>
</menu>)");
}

inline QString subMenu()
{
    return QStringLiteral(R"(<menu id="Sub">
  <box type="2" x="500" y="500" width="80" height="40"><action id="Cancel"/></box>
  <box type="2" x="600" y="500" width="80" height="40"><action id="PopMenu" MenuId="Home"/></box>
</menu>)");
}

inline QString navigationMenu()
{
    return QStringLiteral(R"(<menu id="Navigation">
  <box type="2" x="0" y="0" width="100" height="50"><action id="Cancel"/></box>
</menu>)");
}

inline QString eventMenu()
{
    return QStringLiteral(R"(<menu id="Event">
  <box type="2" x="0" y="0" width="100" height="50"><action id="Zoom" isZoom="1"/></box>
  <box type="2" x="110" y="0" width="100" height="50"><action id="Zoom" isZoom="0"/></box>
</menu>)");
}

// Custom boxes of the program "editor": two in a row, the first with a child.
inline QString editorBoxes()
{
    return QStringLiteral(R"(<boxes id="editor">
  <box type="1" x="0" y="0" width="100" height="100">
    <children><box type="1" x="10" y="10" width="20" height="20"/></children>
  </box>
  <box type="1" x="200" y="0" width="100" height="100"/>
</boxes>)");
}

// Writes the given files into dir and loads them into the configuration.
inline void load(Configuration &configuration, const QString &dir, const QStringList &documents)
{
    int n = 0;
    for (const QString &document : documents) {
        const QString path
            = vektest::writeFile(dir + QStringLiteral("/fixture%1.xml").arg(n++), document.toUtf8());
        configuration.loadFile(path);
    }
}

inline void loadAll(Configuration &configuration, const QString &dir)
{
    load(configuration, dir, { homeMenu(), subMenu(), navigationMenu(), eventMenu(), editorBoxes() });
}

// Runs the deletions the event loop would run next.
inline void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline int focusIndex(const AbstractScene *scene)
{
    return scene ? scene->itemList().indexOf(scene->focusedItem()) : -1;
}

inline ProgramContext context(const QString &program, const QRect &region = QRect(0, 0, 900, 900))
{
    ProgramContext c;
    c.program = program;
    c.region = region;
    return c;
}

} // namespace fixture
