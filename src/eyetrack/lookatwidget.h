// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>

// One arrow of the feedback window, for the Direction value N (1 top, 2 right,
// 3 bottom, 4 left): a plain and a highlighted image, one of them visible.
template<int N> class LookAtWidget : public QWidget
{
public:
    LookAtWidget(const QString &dataDirectory, QWidget *parent)
        : QWidget(parent)
    {
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setMaximumSize(100, 100);
        m_selectedLabel.setParent(this);
        m_normalLabel.setParent(this);
        m_selectedLabel.setPixmap(QPixmap(dataDirectory + imageName(true)));
        m_normalLabel.setPixmap(QPixmap(dataDirectory + imageName(false)));
        m_selectedLabel.adjustSize();
        m_normalLabel.adjustSize();
        m_selectedShape = opaquePart(m_selectedLabel.pixmap());
        m_normalShape = opaquePart(m_normalLabel.pixmap());
        m_selectedLabel.hide();
        m_normalLabel.show();
    }

    // Data-tree path of the arrow image, from the data directory.
    static QString imageName(bool highlighted)
    {
        static const char *const names[] = { "top", "right", "bottom", "left" };
        static_assert(N >= 1 && N <= 4, "an arrow exists for the four looks only");
        return QStringLiteral("/resources/gui/") + QLatin1String(names[N - 1])
            + (highlighted ? QStringLiteral("_selected.png") : QStringLiteral(".png"));
    }

    void select()
    {
        if (!m_selected) {
            m_selected = true;
            m_normalLabel.hide();
            m_selectedLabel.show();
        }
    }

    void deselect()
    {
        if (m_selected) {
            m_selected = false;
            m_selectedLabel.hide();
            m_normalLabel.show();
        }
    }

    bool isSelected() const { return m_selected; }
    // The drawn part of the image on show, in this widget's coordinates.
    QRegion shape() const
    {
        return (m_selected ? m_selectedShape : m_normalShape).intersected(QRect(QPoint(0, 0), maximumSize()));
    }
    const QLabel &highlightedImage() const { return m_selectedLabel; }
    const QLabel &plainImage() const { return m_normalLabel; }

private:
    // Pixels at least half opaque; nothing for a missing image.
    static QRegion opaquePart(const QPixmap &pixmap)
    {
        if (pixmap.isNull())
            return QRegion();
        const QImage image = pixmap.toImage();
        if (!image.hasAlphaChannel())
            return QRegion(image.rect());
        return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    }

    QLabel m_selectedLabel;
    QLabel m_normalLabel;
    bool m_selected = false;
    QRegion m_selectedShape;
    QRegion m_normalShape;
};
