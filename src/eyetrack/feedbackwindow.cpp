// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/feedbackwindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace eyetrack {

namespace {
// Room around a message's text on its backdrop.
constexpr int kBackdropMargin = 16;
// The ground of the messages' red text: opaque, since without a compositor
// nothing can show through it anyway.
const QColor kBackdropColour(255, 255, 255);
} // namespace

FeedbackWindow::FeedbackWindow(const QString &dataDirectory, QWidget *view, const QRect &screen)
    : QWidget(nullptr)
    , view(view)
{
    QRect geometry = screen;
    if (geometry.isNull()) {
        if (QScreen *primary = QGuiApplication::primaryScreen())
            geometry = primary->geometry();
    }
    const int w = geometry.right() - geometry.left() + 1;
    const int h = geometry.bottom() - geometry.top() + 1;

    topArrow = new LookAtWidget<1>(dataDirectory, this);
    rightArrow = new LookAtWidget<2>(dataDirectory, this);
    bottomArrow = new LookAtWidget<3>(dataDirectory, this);
    leftArrow = new LookAtWidget<4>(dataDirectory, this);
    topArrow->move(w / 2 - 50, 10);
    rightArrow->move(w - 110, h / 2 - 50);
    bottomArrow->move(w / 2 - 50, h - 110);
    leftArrow->move(10, h / 2 - 50);

    m_current = UNKNOWN;

    setMinimumSize(w, h);
    move(geometry.topLeft());
    // Over everything, and nothing for the pointer or the keyboard. The window
    // manager is bypassed, as for a tooltip: a reparenting one would put the
    // window in a frame of the screen's size that takes every click. The input
    // region is empty, the window is never focused (the overlay keeps the
    // keyboard), and its shape is limited to what is drawn: without a
    // compositor the transparent rest would be painted black over the desktop.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
        | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    updateShape(); // before the window reaches the screen
    show();

    helpLabel = new QLabel(this);
    problemLabel = new QLabel(this);
    noDeviceLabel = new QLabel(this);
    helpLabel->setText(
        tr("Eye calibration") + QLatin1Char('\n') + tr("Look at each arrow as it lights up in blue"));
    helpLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; font-weight: bold; color: #F00; }"));
    problemLabel->setText(tr("VEK cannot see your eyes clearly. Please check your position in front of the "
                             "screen (about 60 cm away).")
        + QLatin1Char('\n') + tr("A new calibration will start."));
    problemLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; color: #F00; }"));
    noDeviceLabel->setText(tr("No camera found. Please check that your camera is connected and works."));
    noDeviceLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; color: #F00; }"));
    for (QLabel *label : { helpLabel, problemLabel, noDeviceLabel }) {
        label->hide();
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(120, 0, w - 240, h);
        label->setWordWrap(true);
    }

    viewHidden = false;
    updateShape();
}

FeedbackWindow::~FeedbackWindow() = default;

QRect FeedbackWindow::backdrop(const QLabel *label) const
{
    label->ensurePolished(); // the style sheet's font
    const QRect text = label->fontMetrics().boundingRect(
        label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
    return text.translated(label->pos())
               .adjusted(-kBackdropMargin, -kBackdropMargin, kBackdropMargin, kBackdropMargin)
        & label->geometry();
}

void FeedbackWindow::updateShape()
{
    QRegion shape = topArrow->shape().translated(topArrow->pos());
    shape += rightArrow->shape().translated(rightArrow->pos());
    shape += bottomArrow->shape().translated(bottomArrow->pos());
    shape += leftArrow->shape().translated(leftArrow->pos());
    QList<QRect> backdrops;
    for (const QLabel *label : { helpLabel, problemLabel, noDeviceLabel })
        if (label && label->isVisibleTo(this))
            backdrops.append(backdrop(label));
    for (const QRect &rect : std::as_const(backdrops))
        shape += rect;
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1); // an empty mask would mean no mask at all
    if (shape != m_shape) {
        m_shape = shape;
        setMask(shape);
    }
    if (backdrops != m_backdrops) {
        m_backdrops = backdrops;
        update();
    }
}

void FeedbackWindow::paintEvent(QPaintEvent *)
{
    if (m_backdrops.isEmpty())
        return;
    QPainter painter(this);
    for (const QRect &rect : std::as_const(m_backdrops))
        painter.fillRect(rect, kBackdropColour);
}

void FeedbackWindow::showLook(Direction dir)
{
    if (dir == m_current && dir != UNKNOWN)
        return;
    topArrow->deselect();
    rightArrow->deselect();
    bottomArrow->deselect();
    leftArrow->deselect();
    switch (dir) {
    case TOP:
        topArrow->select();
        break;
    case RIGHT:
        rightArrow->select();
        break;
    case BOTTOM:
        bottomArrow->select();
        break;
    case LEFT:
        leftArrow->select();
        break;
    default:
        break;
    }
    m_current = dir;
    updateShape(); // a lit arrow has an image of its own
}

void FeedbackWindow::showHelp(bool status)
{
    helpLabel->setVisible(status);
    updateShape();
    setViewHidden(status);
}

void FeedbackWindow::showNoCamera()
{
    noDeviceLabel->show();
    updateShape();
    setViewHidden(true);
}

void FeedbackWindow::hideNoCamera()
{
    noDeviceLabel->hide();
    updateShape();
    setViewHidden(false);
}

void FeedbackWindow::showEyesProblem(bool status)
{
    problemLabel->setVisible(status);
    updateShape();
    setViewHidden(status);
}

void FeedbackWindow::setViewHidden(bool hide)
{
    if (hide) {
        // An overlay that is not on the screen (navigation stopped, "Hide VEK")
        // is not this window's to bring back later.
        if (!viewHidden && view && view->isVisible()) {
            view->hide();
            viewHidden = true;
        }
        return;
    }
    if (helpLabel->isVisibleTo(this) || noDeviceLabel->isVisibleTo(this) || problemLabel->isVisibleTo(this))
        return;
    if (viewHidden) {
        if (view)
            showView();
        viewHidden = false;
    }
}

void FeedbackWindow::restoreView()
{
    if (viewHidden && view)
        showView();
    viewHidden = false;
}

void FeedbackWindow::showView()
{
    view->show();
    // The overlay gets the keyboard back (the gaze keys go to the focused
    // window), and this window stays above it with the arrows.
    view->activateWindow();
    raise();
}

} // namespace eyetrack
