// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/imagecache.h"

#include <QCache>

namespace {
struct State
{
    // Cost in kilobytes; a few dozen screen-sized images at most.
    QCache<QString, QPixmap> pixmaps { 128 * 1024 };
    quint64 loads = 0;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

QPixmap ImageCache::pixmap(const QString &path)
{
    State &s = state();
    if (const QPixmap *cached = s.pixmaps.object(path))
        return *cached;
    ++s.loads;
    auto *loaded = new QPixmap(path);
    const qint64 bytes = qint64(loaded->width()) * loaded->height() * 4;
    const QPixmap result = *loaded;
    s.pixmaps.insert(path, loaded, qMax<qint64>(1, bytes / 1024));
    return result;
}

void ImageCache::clear()
{
    state().pixmaps.clear();
}

quint64 ImageCache::loadCount()
{
    return state().loads;
}
