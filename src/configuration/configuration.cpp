#include "configuration/configuration.h"

#include "app/log.h"
#include "configuration/box.h"
#include "configuration/safexmlreader.h"
#include "configuration/schemavalidator.h"
#include "navigation/abstractitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace {
const char kSchemaFileName[] = "/schema.xsd";

QRect s_desktopOverride;

// Grid squares per side, read anew at every use.
int squareNumber()
{
    return QSettings().value(QStringLiteral("general/squareNumber")).toInt();
}

void appendItems(const QList<Box *> &boxes, QList<AbstractItem *> &items)
{
    for (Box *box : boxes)
        items.append(createItem(box));
}

void deleteBoxes(QMap<QString, QList<Box *>> &map)
{
    for (const QList<Box *> &boxes : std::as_const(map))
        qDeleteAll(boxes);
    map.clear();
}
} // namespace

Configuration::Configuration()
    : Configuration(QCoreApplication::applicationDirPath())
{
}

Configuration::Configuration(const QString &applicationDir)
    : m_applicationDir(applicationDir)
{
    Log::instance()->log(Log::Info, QStringLiteral("Tentative de chargement des fichiers xml pour les menus"));
    loadDirectory(QStringLiteral("menus/"));
    Log::instance()->log(Log::Info, QStringLiteral("Tentative de chargement des fichiers xml pour les programmes"));
    loadDirectory(QStringLiteral("boxes/"));
}

Configuration::~Configuration()
{
    deleteBoxes(m_menus);
    deleteBoxes(m_programs);
}

void Configuration::loadDirectory(const QString &subDirectory)
{
    const QStringList roots = {m_applicationDir + QStringLiteral("/../share/vek/config"),
                               m_applicationDir + QStringLiteral("/../config")};
    for (const QString &root : roots) {
        const QString path = root + QLatin1Char('/') + subDirectory;
        QDir directory(path);
        if (!directory.exists()) {
            Log::instance()->log(Log::Warning,
                                 QDir::cleanPath(directory.absolutePath()) + QStringLiteral(" doesn't exist"));
            continue;
        }
        directory.setNameFilters({QStringLiteral("*.xml")});
        directory.setSorting(QDir::Name | QDir::IgnoreCase);
        const QFileInfoList entries = directory.entryInfoList();
        for (const QFileInfo &entry : entries)
            loadFile(entry.absoluteFilePath());
        return;
    }
}

void Configuration::loadFile(const QString &path)
{
    validateFile(path);
    Log::instance()->log(Log::Info, QStringLiteral("Trying to load file: ") + path);

    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    QFile file(path);
    const bool loaded = file.open(QIODevice::ReadOnly)
        && SafeXmlReader::read(file.readAll(), document, &errorMessage, &errorLine, &errorColumn);
    if (!loaded) {
        Log::instance()->log(Log::Error,
                             QStringLiteral("Fail during file loading : ") + QFileInfo(path).absoluteFilePath()
                                 + QStringLiteral("\nCause ") + errorMessage + QStringLiteral(" at line = ")
                                 + QString::number(errorLine) + QStringLiteral(" - column = ")
                                 + QString::number(errorColumn));
        return;
    }
    Log::instance()->log(Log::Info, QStringLiteral("Loading succeeded"));
    file.close();

    const QDomElement root = document.documentElement();
    const QString tag = root.tagName();
    const bool isPrograms = tag == QLatin1String("boxes");
    if (!isPrograms && tag != QLatin1String("menu"))
        return;

    const QString id = root.attribute(QStringLiteral("id"));
    Log::instance()->log(Log::Info, tag + QStringLiteral(" Id: ") + id);

    QList<Box *> boxes;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (!element.isNull() && element.tagName() == QLatin1String("box"))
            boxes.append(new Box(element, nullptr));
    }
    if (boxes.isEmpty())
        return;

    QMap<QString, QList<Box *>> &map = isPrograms ? m_programs : m_menus;
    // Nothing points to the boxes being replaced yet: items are made only after
    // loading has finished.
    const auto previous = map.constFind(id);
    if (previous != map.constEnd())
        qDeleteAll(previous.value());
    map.insert(id, boxes);
}

bool Configuration::validateFile(const QString &path)
{
    const QStringList directories = {m_applicationDir + QStringLiteral("/../share/vek/common"),
                                     m_applicationDir + QStringLiteral("/../common")};
    QString schemaPath;
    for (const QString &directory : directories) {
        if (QFile::exists(directory + QLatin1String(kSchemaFileName))) {
            schemaPath = directory + QLatin1String(kSchemaFileName);
            break;
        }
    }
    if (schemaPath.isEmpty()) {
        Log::instance()->log(Log::Error, QStringLiteral("schema.xsd not found"));
        return false;
    }

    SchemaValidator validator;
    if (!validator.loadSchema(schemaPath)) {
        Log::instance()->log(Log::Error, QStringLiteral("schema.xsd not valid"));
        for (const QString &message : validator.messages())
            Log::instance()->log(Log::Debug, message);
        return false;
    }
    if (!validator.validate(path)) {
        Log::instance()->log(Log::Error, QStringLiteral("xml file not valid"));
        for (const QString &message : validator.messages())
            Log::instance()->log(Log::Debug, message);
        return false;
    }
    return true;
}

void Configuration::programItems(const ProgramContext &context, QList<AbstractItem *> &items) const
{
    Log::instance()->log(Log::Info, QStringLiteral("Schema for '") + context.program + QStringLiteral("' asked"));
    const auto found = m_programs.constFind(context.program.toLower());
    if (found == m_programs.constEnd()) {
        Log::instance()->log(Log::Warning,
                             QStringLiteral("No configuration found for this program, loading the default schema"));
        appendItems(createGrid(context.region, 0), items);
        return;
    }
    Log::instance()->log(Log::Info, QStringLiteral("Configuration found, schema loading"));
    appendItems(found.value(), items);
}

void Configuration::menuItems(const QString &menuId, QList<AbstractItem *> &items) const
{
    Log::instance()->log(Log::Info, QStringLiteral("Menu - id(") + menuId + QStringLiteral(") asked"));
    const auto found = m_menus.constFind(menuId);
    if (found == m_menus.constEnd()) {
        Log::instance()->log(Log::Warning, QStringLiteral("Unknown menu"));
        return;
    }
    appendItems(found.value(), items);
}

QList<Box *> Configuration::createGrid(const QRect &region, quint16 depth) const
{
    QList<Box *> cells;
    const int n = squareNumber();
    if (n < 1)
        return cells;
    const int cellWidth = region.width() / n;
    const int cellHeight = region.height() / n;
    // More squares than pixels would give n * n empty cells (millions of them for
    // a large setting): no grid then.
    if (cellWidth < 1 || cellHeight < 1) {
        Log::instance()->log(Log::Warning,
                             QStringLiteral("A grid of %1 squares per side does not fit in %2 x %3 pixels")
                                 .arg(n)
                                 .arg(region.width())
                                 .arg(region.height()));
        return cells;
    }
    cells.reserve(n * n);
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const QPoint topLeft(region.left() + column * cellWidth, region.top() + row * cellHeight);
            const QPoint bottomRight(topLeft.x() + cellWidth - 1, topLeft.y() + cellHeight - 1);
            cells.append(new Box(depth, QRect(topLeft, bottomRight)));
        }
    }
    return cells;
}

bool Configuration::canZoomIn(int depth) const
{
    return depth < std::max(7 - squareNumber(), 1);
}

void Configuration::zoomIn(const Box *box, QList<AbstractItem *> &items) const
{
    if (!box)
        return;
    if (box->type() == Box::GridCell) {
        if (canZoomIn(box->depth()))
            appendItems(createGrid(box->rect(), quint16(box->depth() + 1)), items);
    } else if (box->type() == Box::CustomBox) {
        appendItems(box->children(), items);
    }
}

void Configuration::zoomOut(const Box *box, QList<AbstractItem *> &items) const
{
    if (!box)
        return;
    if (box->type() == Box::GridCell) {
        if (box->depth() == 0)
            return;
        const QRect region = parentGridRegion(box);
        if (region.isValid())
            appendItems(createGrid(region, quint16(box->depth() - 1)), items);
        return;
    }
    const Box *parent = box->parent();
    if (!parent)
        return;
    if (parent->parent())
        appendItems(parent->parent()->children(), items);
    else
        appendItems(findTopLevelList(parent), items);
}

QRect Configuration::parentGridRegion(const Box *box) const
{
    const int n = squareNumber();
    if (!box || n < 1 || box->depth() < 1)
        return QRect();
    const QRect desktop = desktopGeometry();
    const int levels = box->depth() - 1;

    int width = desktop.width();
    int height = desktop.height();
    for (int i = 0; i < levels; ++i) {
        width /= n;
        height /= n;
    }

    // Walks down from the whole desktop to the cell of the parent's level that
    // holds the box. A step that reaches 0 (the setting grew since the box was
    // made) ends the walk instead of looping for ever.
    const auto origin = [n, levels](int size, int limit) {
        int start = 0;
        int step = size / n;
        for (int i = 0; i < levels && step > 0; ++i) {
            while (start + step < limit)
                start += step;
            step /= n;
        }
        return start;
    };
    const int y0 = origin(desktop.height(), box->rect().bottom() + 1);
    const int x0 = origin(desktop.width(), box->rect().right() + 1);
    return QRect(QPoint(x0, y0), QPoint(x0 + width - 1, y0 + height - 1));
}

QList<Box *> Configuration::findTopLevelList(const Box *box) const
{
    for (const QList<Box *> &boxes : m_programs) {
        if (std::find(boxes.cbegin(), boxes.cend(), box) != boxes.cend())
            return boxes;
    }
    return {};
}

QRect Configuration::desktopGeometry()
{
    if (s_desktopOverride.isValid())
        return s_desktopOverride;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

void Configuration::setDesktopGeometryOverride(const QRect &geometry)
{
    s_desktopOverride = geometry;
}
