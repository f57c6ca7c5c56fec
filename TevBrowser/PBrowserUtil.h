#pragma once

#include <QObject>
#include <QPointer>

// Process-wide registry of the current browser context: the object whose slot
// onBeforePopup(QString url, QString frameName) receives the pop-up requests of page hosts
// without a tab strip of their own. It only stores and hands out the object; every reader makes
// its own connection when it reads. Also carries the build switch choosing the main window.
//
// The context is held through a guarded pointer: once the registered object is destroyed the
// registry reads as empty. GUI thread only.
class PBrowserUtil : public QObject
{
    Q_OBJECT
public:
    explicit PBrowserUtil(QObject *parent);

    static PBrowserUtil *instance();

    // false: start-up builds MainWindowBrowser, not MainWindow.
    static bool isNewBrowser();
    // Tests only: makes isNewBrowser() answer on, so that start-up builds MainWindow. The
    // program itself never calls it.
    static void setNewBrowserForTesting(bool on);

    QObject *getCurrentBrowserContext() const;
    // The last caller wins; connections made by earlier readers stay as they are.
    void setCurrentBrowserContext(QObject *context);

private:
    QPointer<QObject> m_currentBrowserContext;
};
