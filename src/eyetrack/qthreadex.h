#pragma once

#include <QThread>

// A thread whose run only runs its event loop.
class QThreadEx : public QThread
{
    Q_OBJECT

public:
    explicit QThreadEx(QObject *parent = nullptr);

protected:
    void run() override;
};
