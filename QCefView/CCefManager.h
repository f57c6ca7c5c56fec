#pragma once

#include "CefViewBrowserApp/QCefViewBrowserApp.h"

#include "include/cef_app.h"

#include <QObject>

// Runs the browser engine while at least one native browser window exists. The first window
// (count 0 -> 1) fills the engine settings and initialises the engine with a new
// QCefViewBrowserApp; the last window going away (count 1 -> 0) shuts it down, once every
// browser has reported its close.
class CCefManager : public QObject
{
    Q_OBJECT
public:
    static CCefManager *getInstance();

    void SetMainArgs(int argc, char **argv);
    void AddBrowserRefCount();
    void ReleaseBrowserRefCount();
    void DeleteCookies();

    // Reported by the browser handlers for every browser the engine creates and closes.
    void OnBrowserCreated();
    void OnBrowserClosed();

    int browserRefCount() const { return m_browserRefCount; }
    int openBrowserCount() const { return m_openBrowserCount; }
    // The application object of the running engine; null while the engine is stopped.
    CefRefPtr<QCefViewBrowserApp> browserApp() const { return m_app; }
    const CefSettings &settings() const { return m_settings; }

public slots:
    void releaseCef();

private:
    CCefManager();
    ~CCefManager() override;

    void initializeCef();
    void shutdownIfIdle();

    CefRefPtr<QCefViewBrowserApp> m_app;
    CefSettings m_settings;
    int m_browserRefCount = 0;
    CefMainArgs m_mainArgs;

    int m_openBrowserCount = 0;
    bool m_shutdownPending = false;
};
