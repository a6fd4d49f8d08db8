#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QRect>
#include <QString>

class AbstractItem;
class IAction;

// One screenful of items with exactly one focused: a menu or a program layer.
class AbstractScene : public QGraphicsScene
{
public:
    enum SceneType { GridLayer = 0, CustomLayer = 1, MenuScene = 2 };

    explicit AbstractScene(const QString &name);
    ~AbstractScene() override;

    // Replaces the items by the list (null entries skipped) and focuses the first.
    virtual void initialize(const QList<AbstractItem *> &items);
    // Screen rectangle of the scene, inclusive (x1, y1, x2, y2).
    virtual QRect region() const = 0;
    // Reacts to a Qt key code; returns an action for the caller to run, or null.
    virtual IAction *handleKey(int key) = 0;

    void clearItems();
    void focusFirst();
    // Items in list order (index 0 first), the order the focus search uses.
    QList<AbstractItem *> itemList() const;
    AbstractItem *focusedItem() const;

    bool hasName(const QString &text) const { return m_name == text; }
    bool isType(int t) const { return m_type == t; }
    int type() const { return m_type; }
    const QString &name() const { return m_name; }

protected:
    int m_type = GridLayer;
    QString m_name;
};
