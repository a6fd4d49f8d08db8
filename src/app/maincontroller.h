#pragma once

#include "app/actionqueue.h"
#include "app/view.h"
#include "configuration/configuration.h"
#include "configuration/programcontext.h"
#include "profiles/profile.h"
#include "profiles/profile.h"
#include "profiles/profilekeymap.h"
#include "profiles/profiles.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AbstractItem;
class ActionSequence;
class AbstractScene;
class IAction;
class ICommunicationGraphicalServer;
class Layer;
class Systray;
class VrpnButtonRemote;
class QWidget;
namespace eyetrack {
class Session;
}

// Hub of the running program: owns the overlay view and the scene stack, starts
// and stops navigation and runs every action the view or a layer emits.
class MainController : public QObject
{
    Q_OBJECT

public:
    explicit MainController(Systray *systray);
    ~MainController() override;

    // Scene stack; index 0 is the front scene, the one on the view.
    AbstractScene *currentScene() const;
    Layer *currentLayer() const;
    // The focused item of the current layer (menus in front are skipped), when it
    // shows a box; null otherwise.
    AbstractItem *currentLayerItem() const;
    AbstractScene *sceneByName(const QString &name) const;
    int indexOfScene(const AbstractScene *scene) const;
    int indexOfSceneType(int type) const;
    void showScene(AbstractScene *scene);
    void popScene();
    void closeSceneAt(int index);
    Layer *createLayer(const ProgramContext &context);
    const QList<AbstractScene *> &scenes() const { return sceneStack; }

    View &view() { return m_view; }
    Configuration &configuration() { return m_configuration; }
    ICommunicationGraphicalServer *explorer() const { return m_explorer.get(); }
    ProgramContext *targetWindow() { return &m_targetWindow; }

    // One command at a time: an action in progress makes the others wait.
    ActionQueue &actions() { return m_actions; }
    const ActionQueue &actions() const { return m_actions; }
    bool isActionInProgress() const { return m_actions.busy(); }
    // The injector of the EEG and gaze bridges: the explorer, except that keys
    // meant for the overlay wait until the action in progress has ended.
    ICommunicationGraphicalServer *keyInjector() const { return m_keyInjector.get(); }

    // Keyboard profiles: those read at construction, then those the settings
    // dialog adds; the settings dialog also erases from the list.
    // They live in an object of their own, which the settings dialog works on;
    // these forward to it.
    Profiles &keyboardProfiles() { return m_keyboardProfiles; }
    QList<Profile> &profiles() { return m_keyboardProfiles.list(); }
    const Profile &currentProfile() const { return m_keyboardProfiles.current(); }
    // Chooses dataDirectory and reads every profile file (run by the constructor).
    void loadProfiles();
    // Appends the profile of a file, when it is one.
    void loadProfile(const QString &path) { m_keyboardProfiles.loadProfile(path); }
    void addProfile(const Profile &profile) { m_keyboardProfiles.add(profile); }
    void setCurrentProfile(const Profile &profile) { m_keyboardProfiles.setCurrent(profile); }
    // The keys the current profile adds to the overlay's own.
    const ProfileKeyMap &profileKeys() const { return m_keyboardProfiles.keys(); }
    // Makes current the profile chosen in an earlier run (setting
    // "general/profile"), when it is still there (run by the constructor).
    void loadChosenProfile() { m_keyboardProfiles.loadChosen(); }

    // Folder of "profils" and of the eye-tracking "resources" (chosen by the
    // profile search at construction, as keyboardProfiles().dataDirectory()).
    QString dataDirectory;

    // Eye tracking, a session of the module loaded at the first enable; every
    // pointer is null while it is not enabled.
    bool isEyeTrackingEnabled() const;
    QWidget *eyeTrackingWindow() const;
    QObject *eyeTracker() const;
    // False once an enable found no eye-tracking module.
    bool isEyeTrackingAvailable() const { return !eyeTrackingMissing; }

public Q_SLOTS:
    void on_start_navigation();
    void on_stop_navigation();
    void on_action_emitted(IAction &action);
    void on_start_eyetracking();
    void on_stop_eyetracking();

private Q_SLOTS:
    // Decodes what the EEG button device has sent; its change handler types the
    // keys. Called whenever bytes arrive from the device's server.
    void getVRPNData();

private:
    void initialize();
    // The data folder of the eye tracker: dataDirectory, or the data tree beside
    // the program while no profile search has chosen one.
    QString eyeTrackingDataDirectory() const;

    View m_view;
    QList<AbstractScene *> sceneStack;
    Configuration m_configuration;
    std::unique_ptr<ICommunicationGraphicalServer> m_explorer;
    ProgramContext m_targetWindow;
    ActionQueue m_actions;
    std::unique_ptr<ICommunicationGraphicalServer> m_keyInjector;
    // A start waiting for the overlay to become the active window.
    QPointer<ActionSequence> m_activation;
    Profiles m_keyboardProfiles;

    // Made at the first enable, from the eye-tracking module.
    std::unique_ptr<eyetrack::Session> eyeSession;
    bool eyeTrackingMissing = false;
    // The EEG button device, made by the first initialisation and kept (a child of
    // the controller) until the controller goes.
    VrpnButtonRemote *buttonRemote = nullptr;
};
