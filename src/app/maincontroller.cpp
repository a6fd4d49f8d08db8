#include "app/maincontroller.h"

#include "actions/actionsequence.h"
#include "actions/iaction.h"
#include "actions/popmenuaction.h"
#include "app/log.h"
#include "app/logging.h"
#include "app/queuedkeyinjector.h"
#include "configuration/settingskeys.h"
#include "eeg/vrpnbuttonhandler.h"
#include "eeg/vrpnbuttonremote.h"
#include "eyetrack/eyesactionscallbackfunc.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/gui.h"
#include "eyetrack/qthreadex.h"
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
    if (eyeThread) {
        eyeRestartPending = false;
        tracker->stop_tracker();
        cleanup_eyetracking();
    }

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
    if (tracker) {
        // The overlay is hidden on purpose now: the feedback window must not
        // bring it back.
        if (eyeGui)
            eyeGui->forgetHiddenView();
        eyeRestoreView = false;
        eyeRestartPending = false;
        tracker->stop_tracker();
    }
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
        buttonRemote->registerChangeHandler(this, onVrpnButton);
        connect(buttonRemote, &VrpnButtonRemote::readyRead, this, &MainController::getVRPNData);
    }
}

void MainController::getVRPNData()
{
    if (buttonRemote)
        buttonRemote->mainloop();
}

QString MainController::eyeTrackingDataDirectory() const
{
    if (!dataDirectory.isEmpty())
        return dataDirectory;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
    return QFileInfo(beside + QStringLiteral("/resources")).isDir() ? beside : dataDirectory;
}

void MainController::on_start_eyetracking()
{
    if (eyeThread) {
        // The previous worker has not ended yet: never two workers on one camera.
        Log::instance()->log(
            lcApp(), Log::Info, QStringLiteral("Eye tracking restarts once the previous worker has ended."));
        eyeRestartPending = true;
        eyeRestoreView = false;
        tracker->stop_tracker();
        return;
    }
    const QString data = eyeTrackingDataDirectory();
    eyeThread = new QThreadEx;
    tracker = new eyetrack::EyeTrack(&eyeCallbacks, data, nullptr);
    eyeGui = new Gui(data, &m_view);
    keyBridge = new eyetrack::eyes_actions_callback_func(m_keyInjector.get());
    helpShown = false;
    eyeRestoreView = false;

    using eyetrack::eyes_actions_callback;
    // The callback object serves every activation: connect the controller once.
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkLeft, this, &MainController::Slt_BlinkLeft,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkRight, this, &MainController::Slt_BlinkRight,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkDouble, this, &MainController::Slt_BlinkDouble,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookLeft, this, &MainController::Slt_LookLeft,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookRight, this, &MainController::Slt_LookRight,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookBottom, this, &MainController::Slt_LookBottom,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookTop, this, &MainController::Slt_LookTop,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookUnknown, this, &MainController::Slt_LookUnknown,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_DisplayHelp, this, &MainController::Slt_DisplayHelp,
        Qt::UniqueConnection);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_No_Device, eyeGui, &Gui::Slt_DisplayNoDevice);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_Device_Back, eyeGui, &Gui::Slt_HideNoDevice);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_EyesProblem, eyeGui, &Gui::Slt_DisplayEyesProblem);

    tracker->moveToThread(eyeThread);
    connect(eyeThread, &QThread::started, tracker, &eyetrack::EyeTrack::run_tracker);
    // quit() is thread-safe; called directly it also works while the main loop
    // is not running (quitting).
    connect(tracker, &eyetrack::EyeTrack::finished, eyeThread, &QThread::quit, Qt::DirectConnection);
    connect(eyeThread, &QThread::finished, this, &MainController::cleanup_eyetracking);
    eyeThread->start(QThread::InheritPriority);
}

void MainController::on_stop_eyetracking()
{
    if (!tracker)
        return;
    eyeRestartPending = false;
    eyeRestoreView = true;
    tracker->stop_tracker();
}

void MainController::cleanup_eyetracking()
{
    if (!eyeThread)
        return;
    // The thread has announced its end; let it finish for good before its
    // objects go. The tracker is deleted here, in this thread, once its worker
    // has ended: every stop request (on_stop_eyetracking, on_stop_navigation,
    // a new Enable, the destructor) is made in this thread too, so none can
    // reach a deleted tracker, and none is made once it is gone.
    eyeThread->join();
    delete tracker;
    delete eyeThread;
    if (eyeGui && eyeRestoreView)
        eyeGui->restoreView();
    delete eyeGui;
    delete keyBridge;
    tracker = nullptr;
    eyeThread = nullptr;
    eyeGui = nullptr;
    keyBridge = nullptr;
    helpShown = false;
    eyeRestoreView = false;
    if (eyeRestartPending) {
        eyeRestartPending = false;
        on_start_eyetracking();
    }
}

void MainController::Slt_LookLeft()
{
    if (eyeGui)
        eyeGui->Update(eyetrack::LEFT);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookLeft();
}

void MainController::Slt_LookRight()
{
    if (eyeGui)
        eyeGui->Update(eyetrack::RIGHT);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookRight();
}

void MainController::Slt_LookTop()
{
    if (eyeGui)
        eyeGui->Update(eyetrack::TOP);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookTop();
}

void MainController::Slt_LookBottom()
{
    if (eyeGui)
        eyeGui->Update(eyetrack::BOTTOM);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookBottom();
}

void MainController::Slt_LookUnknown()
{
    if (eyeGui)
        eyeGui->Update(eyetrack::UNKNOWN);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookUnknown();
}

void MainController::Slt_BlinkLeft()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkLeft();
}

void MainController::Slt_BlinkRight()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkRight();
}

void MainController::Slt_BlinkDouble()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkDouble();
}

void MainController::Slt_DisplayHelp(bool status)
{
    if (eyeGui)
        eyeGui->Slt_DisplayHelp(status);
    helpShown = status;
}
