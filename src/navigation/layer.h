#pragma once

#include "configuration/programcontext.h"
#include "navigation/abstractscene.h"

#include <QObject>
#include <QProcess>

class IAction;
class MainController;
class PopMenuAction;

// The scene of one program: its own boxes or the screen grid. It can watch the
// program launched for it and closes itself when that program ends.
//
// The close action is emitted while the process is still delivering its signal;
// the layer may be destroyed during that emission (the process is then deleted
// through the event loop) or, better, after it (deleteLater()).
class Layer : public AbstractScene
{
    Q_OBJECT

public:
    Layer(const ProgramContext &context, MainController *controller);
    ~Layer() override;

    void initialize(const QList<AbstractItem *> &items) override;
    QRect region() const override;
    IAction *handleKey(int key) override;

    // Takes ownership of the program launched for this layer.
    void attachProcess(QProcess *process);

    const ProgramContext &context() const { return m_context; }
    PopMenuAction *navigationAction() const { return m_navigationAction; }
    QProcess *process() const { return m_process; }

Q_SIGNALS:
    void actionEmitted(IAction &action);

public Q_SLOTS:
    void on_processError(QProcess::ProcessError error);
    void on_processFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void emitClose();
    // Asks a still-running program to end (killed after 30 s, without waiting
    // here) and lets its process go.
    void releaseProcess();

    ProgramContext m_context;
    PopMenuAction *m_navigationAction = nullptr;
    QProcess *m_process = nullptr;
    MainController *m_controller;
    bool m_inProcessSignal = false;
};
