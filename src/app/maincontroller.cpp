#include "app/maincontroller.h"

#include "actions/actionsequence.h"
#include "actions/iaction.h"
#include "actions/popmenuaction.h"
#include "app/eyetrackingmodule.h"
#include "app/log.h"
#include "app/logging.h"
#include "app/queuedkeyinjector.h"
#include "configuration/settingskeys.h"
#include "eeg/vrpnbuttonhandler.h"
#include "eeg/vrpnbuttonremote.h"
#include "eyetrack/session.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "navigation/itembuilder.h"
#include "navigation/layer.h"
#include "platform/icommunicationgraphicalserver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QRectF>
#include <QSettings>
#include <QThread>

namespace {
// Set by the first navigation start; shared by every controller (there is one).
bool navigationInitialized = false;

// Longest wait for the overlay to become the active window at a start.
constexpr int kActivationTimeoutMs = 2000;

// The scene rectangle of a scene's inclusive integer region; the size in
// floating point, where no width of an int rectangle overflows.
QRectF sceneRectOf(const AbstractScene *scene)
{
    const QRect r = scene->region();
    return QRectF(r.left(), r.top(), qreal(r.right()) - r.left() + 1, qreal(r.bottom()) - r.top() + 1);
}
} // namespace

MainController::MainController(Systray *systray)
    : QObject(nullptr)
    , m_view(this, systray)
    , m_configuration()
    , m_explorer(ICommunicationGraphicalServer::create())
    , m_keyInjector(std::make_unique<QueuedKeyInjector>(m_explorer.get(), m_actions))
{
    loadProfiles();
    loadChosenProfile();
}

MainController::~MainController()
{
    // An action still in progress (quitting during a click's pause or a
    // program's start) is dropped with its sequence, a child of the controller;
    // nothing waiting behind it runs any more.
    m_actions.shutdown();

    // No button change may reach a controller that is half gone.
    delete buttonRemote;
    buttonRemote = nullptr;

    // A worker still running (quitting with eye tracking on) is stopped and
    // waited for: no thread may be destroyed while it runs.
    eyeSession.reset();

    // Scenes closed while they were still busy (a layer closing itself from its
    // own signal) wait for the event loop; delete those that are still alive
    // before the rest of the controller goes, so they never outlive the view,
    // the configuration or the explorer.
    const QList<QGraphicsScene *> closing = findChildren<QGraphicsScene *>(Qt::FindDirectChildrenOnly);
    for (QGraphicsScene *scene : closing)
        delete scene;

    // Front to back.
    const QList<AbstractScene *> stack = sceneStack;
    sceneStack.clear();
    for (AbstractScene *scene : stack)
        delete scene;

    m_explorer.reset();
}

AbstractScene *MainController::currentScene() const
{
    return sceneStack.isEmpty() ? nullptr : sceneStack.first();
}

Layer *MainController::currentLayer() const
{
    for (AbstractScene *scene : sceneStack) {
        if (scene->isType(AbstractScene::GridLayer) || scene->isType(AbstractScene::CustomLayer))
            return static_cast<Layer *>(scene);
    }
    return nullptr;
}

AbstractItem *MainController::currentLayerItem() const
{
    Layer *layer = currentLayer();
    AbstractItem *item = layer ? layer->focusedItem() : nullptr;
    return item && item->box() ? item : nullptr;
}

AbstractScene *MainController::sceneByName(const QString &name) const
{
    for (AbstractScene *scene : sceneStack) {
        if (scene->hasName(name))
            return scene;
    }
    return nullptr;
}

int MainController::indexOfScene(const AbstractScene *scene) const
{
    for (int i = 0; i < sceneStack.size(); ++i) {
        if (sceneStack.at(i) == scene)
            return i;
    }
    return -1;
}

int MainController::indexOfSceneType(int type) const
{
    for (int i = 0; i < sceneStack.size(); ++i) {
        if (sceneStack.at(i)->isType(type))
            return i;
    }
    return -1;
}

void MainController::showScene(AbstractScene *scene)
{
    if (!scene)
        return;
    sceneStack.removeOne(scene);
    sceneStack.prepend(scene);
    m_view.setScene(scene);
    m_view.setSceneRect(sceneRectOf(scene));
}

void MainController::popScene()
{
    if (sceneStack.isEmpty())
        return;
    AbstractScene *removed = sceneStack.takeFirst();
    if (!sceneStack.isEmpty()) {
        AbstractScene *front = sceneStack.first();
        m_view.setScene(front);
        m_view.setSceneRect(sceneRectOf(front));
    }
    delete removed; // detaches it from the view when it was the last one
}

void MainController::closeSceneAt(int index)
{
    if (index >= 0 && index < sceneStack.size()) {
        AbstractScene *removed = sceneStack.takeAt(index);
        // The scene may be the layer whose own signal is running this close
        // (its program has just ended): it must not be destroyed under its
        // feet. It leaves the stack and the view now, can no longer reach the
        // controller, and is deleted once control is back in the event loop;
        // as a child of the controller it goes with it if that happens first.
        if (m_view.scene() == removed)
            m_view.setScene(nullptr);
        QObject::disconnect(removed, nullptr, this, nullptr);
        removed->setParent(this);
        removed->deleteLater();
    }
    showScene(sceneByName(QStringLiteral("Home")));
}

Layer *MainController::createLayer(const ProgramContext &context)
{
    auto *layer = new Layer(context, this);
    QList<AbstractItem *> items;
    ItemBuilder::programItems(m_configuration, context, items);
    layer->initialize(items);
    return layer;
}

void MainController::on_start_navigation()
{
    if (m_actions.busy()) {
        // Chosen from the tray during an action: it starts once that has ended.
        m_actions.post([this] { on_start_navigation(); });
        return;
    }
    Log::instance()->log(lcApp(), Log::Info, QStringLiteral("Demarrage de la navigation."));
    if (!navigationInitialized || sceneStack.isEmpty()) {
        initialize();
        m_view.initializeOverlay();
        navigationInitialized = true;
    }
    m_view.showOverlay();
    // The window saved here gets the focus back after every click and key sent
    // to the desktop, so it must be the overlay itself: on X11 the window
    // manager maps and focuses it on its own time, so wait (briefly) for that.
    // Keys and commands arriving meanwhile wait for the saved focus.
    auto *activation = new ActionSequence(*this);
    m_activation = activation;
    activation
        ->waitUntil([this, activation] { return m_view.isActiveWindow() || activation->navigationStopped(); },
            kActivationTimeoutMs)
        .then([this, activation] {
            if (m_explorer && !activation->navigationStopped())
                m_explorer->saveFocus(m_targetWindow);
        })
        .start();
}

void MainController::on_stop_navigation()
{
    Log::instance()->log(lcApp(), Log::Info, QStringLiteral("Stoppage de la navigation."));
    // At once, even during an action: whatever waits for the overlay is dropped,
    // and the action's end does not bring it back.
    m_actions.stopNavigation();
    if (m_activation)
        m_activation->finish(); // nothing to wait for: a Start may follow at once
    m_view.hide();
    if (eyeSession)
        eyeSession->stopWithNavigation();
}

void MainController::on_action_emitted(IAction &action)
{
    if (m_actions.busy()) {
        std::shared_ptr<IAction> copy(action.clone());
        if (!copy) {
            Log::instance()->log(lcApp(), Log::Warning,
                QStringLiteral("An action arrived during another one and is dropped."));
            return;
        }
        m_actions.post([this, copy] { copy->exec(*this); });
        return;
    }
    action.exec(*this);
}

void MainController::initialize()
{
    Log::instance()->log(lcApp(), Log::Info, QStringLiteral("Initialisation du MainController."));
    PopMenuAction home(QStringLiteral("Home"));
    home.exec(*this);

    // The EEG button bridge: one remote for the whole run, woken by its socket
    // (no polling); a later initialisation keeps it.
    if (!buttonRemote) {
        const QString host = SettingsKeys::textOrDefault(QSettings(), SettingsKeys::EegHost);
        buttonRemote = new VrpnButtonRemote(QStringLiteral("openvibe-vrpn_button@") + host, this);
        buttonRemote->registerChangeHandler(m_keyInjector.get(), onVrpnButton);
        connect(buttonRemote, &VrpnButtonRemote::readyRead, this, &MainController::getVRPNData);
    }
}

void MainController::getVRPNData()
{
    if (buttonRemote)
        buttonRemote->mainloop();
}

void MainController::loadProfiles()
{
    m_keyboardProfiles.load(QCoreApplication::applicationDirPath());
    dataDirectory = m_keyboardProfiles.dataDirectory();
}

QString MainController::eyeTrackingDataDirectory() const
{
    if (!dataDirectory.isEmpty())
        return dataDirectory;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
    return QFileInfo(beside + QStringLiteral("/resources")).isDir() ? beside : dataDirectory;
}

bool MainController::isEyeTrackingEnabled() const
{
    return eyeSession && eyeSession->isRunning();
}

QWidget *MainController::eyeTrackingWindow() const
{
    return eyeSession ? eyeSession->window() : nullptr;
}

QObject *MainController::eyeTracker() const
{
    return eyeSession ? eyeSession->tracker() : nullptr;
}

void MainController::on_start_eyetracking()
{
    if (!eyeSession) {
        eyetrack::SessionFactory *factory = EyeTrackingModule::factory();
        if (!factory) {
            eyeTrackingMissing = true;
            return;
        }
        eyetrack::SessionContext context;
        context.view = &m_view;
        context.injector = m_keyInjector.get(); // gaze keys wait for an action in progress
        eyeSession = factory->createSession(context);
    }
    eyeSession->enable(eyeTrackingDataDirectory());
}

void MainController::on_stop_eyetracking()
{
    if (eyeSession)
        eyeSession->disable();
}
