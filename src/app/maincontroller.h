#pragma once

#include "app/view.h"
#include "configuration/configuration.h"
#include "configuration/programcontext.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AbstractScene;
class IAction;
class ICommunicationGraphicalServer;
class Layer;
class Systray;
class VrpnButtonRemote;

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

    // Folder of "profils" and of the eye-tracking "resources" (chosen by the
    // profile search at construction).
    QString dataDirectory;

public Q_SLOTS:
    void on_start_navigation();
    void on_stop_navigation();
    void on_action_emitted(IAction &action);

private Q_SLOTS:
    // Decodes what the EEG button device has sent; its change handler types the
    // keys. Called whenever bytes arrive from the device's server.
    void getVRPNData();

private:
    void initialize();

    View m_view;
    QList<AbstractScene *> sceneStack;
    Configuration m_configuration;
    std::unique_ptr<ICommunicationGraphicalServer> m_explorer;
    ProgramContext m_targetWindow;
    // The EEG button device, made by the first initialisation and kept (a child of
    // the controller) until the controller goes.
    VrpnButtonRemote *buttonRemote = nullptr;
};
