#pragma once

#include <QObject>
#include <QRunnable>

#include <functional>

// Runs a callable as a thread-pool task; the pool deletes the task after it has run.
class PRunnable : public QObject, public QRunnable
{
    Q_OBJECT
public:
    PRunnable(std::function<void()> function, QObject *parent = nullptr);

    void run() override;

private:
    std::function<void()> m_function;
};
