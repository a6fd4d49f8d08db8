/*
 * Builds a screen-sized window of arrows and messages, and decides when the overlay behind it is
 * hidden or shown. The look slots all end in Update, which leaves at most one arrow lit and
 * records the direction in m_current. The message slots change their label first and call
 * set_view_hidden second; that order matters, because the labels' visibility decides whether the
 * overlay may return. viewHidden carries the outcome between calls: while it is set, this window
 * still owes the overlay a show.
 */
#include "eyetrack/gui.h"

#include <QGuiApplication>
#include <QScreen>

using namespace eyetrack;

Gui::Gui(const QString &dataDirectory, QWidget *view, const QRect &screen)
    : QWidget(nullptr)
    , view(view)
{
    QRect geometry = screen;
    if (geometry.isNull()) {
        if (QScreen *primary = QGuiApplication::primaryScreen())
            geometry = primary->geometry();
    }
    // QRect::right() is left + width - 1, hence the + 1: a 1920 pixel wide screen at 0 has right()
    // 1919 and gives w = 1920.
    const int w = geometry.right() - geometry.left() + 1;
    const int h = geometry.bottom() - geometry.top() + 1;

    topArrow = new LookAtWidget<1>(dataDirectory, this);
    rightArrow = new LookAtWidget<2>(dataDirectory, this);
    bottomArrow = new LookAtWidget<3>(dataDirectory, this);
    leftArrow = new LookAtWidget<4>(dataDirectory, this);
    // An arrow is at most 100 pixels each way, so 50 centres it and 110 leaves a 10 pixel gap at
    // the far edge. On 1920x1080 the top arrow is at (910, 10) and the right one at (1810, 490).
    topArrow->move(w / 2 - 50, 10);
    rightArrow->move(w - 110, h / 2 - 50);
    bottomArrow->move(w / 2 - 50, h - 110);
    leftArrow->move(10, h / 2 - 50);

    m_current = UNKNOWN;

    setMinimumSize(w, h);
    move(geometry.topLeft());
    // Over everything, but transparent for the pointer and never focused, so the
    // overlay keeps the keyboard.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
        | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    show();

    helpLabel = new QLabel(this);
    problemLabel = new QLabel(this);
    noDeviceLabel = new QLabel(this);
    helpLabel->setText(tr("Procédure de calibrage des yeux") + QLatin1Char('\n')
        + tr("Regardez les fleches qui s'allument en bleu à tour de rôle"));
    helpLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; font-weight: bold; color: #F00; }"));
    problemLabel->setText(
        tr("Le logiciel ne peut détecter correctement vos yeux. Veuillez vérifier votre position "
           "par rapport à l'écran (60cm environ)")
        + QLatin1Char('\n') + tr("Un recalibrage va s'exécuter."));
    problemLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; color: #F00; }"));
    noDeviceLabel->setText(
        tr("Aucune caméra détectée. Veuillez vérifier le bon fonctionnement de votre matériel."));
    noDeviceLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 36px; color: #F00; }"));
    for (QLabel *label : { helpLabel, problemLabel, noDeviceLabel }) {
        label->hide();
        label->setAlignment(Qt::AlignCenter);
        // The 120 pixel side margins keep the text clear of the left arrow, which ends at 110, and
        // of the right one, which starts at w - 110.
        label->setGeometry(120, 0, w - 240, h);
        label->setWordWrap(true);
    }

    viewHidden = false;
}

Gui::~Gui() = default;

void Gui::Update(Direction dir)
{
    // UNKNOWN is let through even when already current, so it always clears the arrows.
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
}

void Gui::lookSlot(Direction dir)
{
    if (m_current == dir)
        return;
    Update(dir);
}

void Gui::Slt_LookTop()
{
    lookSlot(TOP);
}

void Gui::Slt_LookRight()
{
    lookSlot(RIGHT);
}

void Gui::Slt_LookBottom()
{
    lookSlot(BOTTOM);
}

void Gui::Slt_LookLeft()
{
    lookSlot(LEFT);
}

void Gui::Slt_LookUnknown()
{
    Update(UNKNOWN);
}

void Gui::Slt_DisplayHelp(bool status)
{
    helpLabel->setVisible(status);
    set_view_hidden(status);
}

void Gui::Slt_DisplayNoDevice()
{
    noDeviceLabel->show();
    set_view_hidden(true);
}

void Gui::Slt_HideNoDevice()
{
    noDeviceLabel->hide();
    set_view_hidden(false);
}

void Gui::Slt_DisplayEyesProblem(bool status)
{
    problemLabel->setVisible(status);
    set_view_hidden(status);
}

void Gui::set_view_hidden(bool hide)
{
    if (hide) {
        if (!viewHidden) {
            // view is a QPointer and turns null once the overlay is destroyed, so it is tested
            // before each use.
            if (view)
                view->hide();
            viewHidden = true;
        }
        return;
    }
    // isVisibleTo(this) ignores whether this window itself is shown; isVisible() would report no
    // message whenever the window is hidden.
    if (helpLabel->isVisibleTo(this) || noDeviceLabel->isVisibleTo(this) || problemLabel->isVisibleTo(this))
        return;
    if (viewHidden) {
        if (view)
            showView();
        viewHidden = false;
    }
}

// Unlike set_view_hidden(false), this does not look at the messages: the overlay returns even
// while one is displayed.
void Gui::restoreView()
{
    if (viewHidden && view)
        showView();
    viewHidden = false;
}

void Gui::showView()
{
    view->show();
    // The overlay gets the keyboard back (the gaze keys go to the focused
    // window), and this window stays above it with the arrows.
    view->activateWindow();
    raise();
}
