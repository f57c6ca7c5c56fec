#pragma once

// Pieces of the alternative main window's tests: access to the window's members, the log lines
// and usage records it writes, a companion program (a real local server speaking the channel's
// frames), the settings file, and a fixture that builds the window against them.

#include "MainWindow.h"

#include "HalviDialog.h"
#include "MessageWindow.h"
#include "PAGVBreathLight.h"
#include "PFavoritesWindow.h"
#include "PMoreToolsWindow.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PPrintTaskListWindow.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"

#include "AltTestEnv.h"
#include "EventWait.h"
#include "PConfigUtility.h"
#include "PIpcPipeModule.h"
#include "PKruLogger.h"
#include "PTevCefView.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QsLog.h>
#include <QsLogDest.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct MainWindowTestAccess
{
    static QList<PBrowserTabItemX *> tabs(MainWindow &w) { return w.m_tabItems; }
    static PTevCefView *view(MainWindow &w, PBrowserTabItemX *tab) { return w.m_tabViews.value(tab); }
    static PBrowserTabItemX *currentTab(MainWindow &w) { return w.m_currentTab; }
    static QCefView *messageView(MainWindow &w) { return w.m_messageView; }
    static QString userId(MainWindow &w) { return w.m_userId; }
    static void setUserId(MainWindow &w, const QString &id) { w.m_userId = id; }
    static QString unregisterUrl(MainWindow &w) { return w.m_unregisterUrl; }
    static QString registerUrl(MainWindow &w) { return w.m_registerUrl; }
    static QTimer *hideTimer(MainWindow &w) { return w.m_hideTimer; }
    static QObject *pipeModule(MainWindow &w) { return w.m_pipeModule; }
    static PDeviceRegisterPool &registerPool(MainWindow &w) { return w.m_registerPool; }
    static QWidget *tabStrip(MainWindow &w) { return w.m_tabStrip; }
    // The ten tool windows in the order of their fields.
    static QList<QWidget *> toolWindows(MainWindow &w)
    {
        return { w.m_favoritesWindow, w.m_moreToolsWindow, w.m_scaleTip, w.m_scannerTip,
                 w.m_printerTip, w.m_agvTip, w.m_videoTip, w.m_speechTip, w.m_netDiagWindow,
                 w.m_printTaskListWindow };
    }
    static QWidget *messageWindow(MainWindow &w) { return w.m_messageWindow; }
    static QWidget *halviDialog(MainWindow &w) { return w.m_halviDialog; }
    static bool abnormal(MainWindow &w, PDeviceStatusTable::Device device)
    {
        return *w.statusLight(device).abnormal;
    }
    static QWidget *tip(MainWindow &w, PDeviceStatusTable::Device device)
    {
        return w.statusLight(device).tip;
    }
};

namespace alttest {

using Pairs = QList<QPair<QString, QString>>;

// Log lines of the process logger (all levels), since the last clear().
class LogLines
{
public:
    static void install();
    static void clear();
    static QStringList all();
    static QStringList containing(const QString &text);
};

// Usage records as they reach the log producer: each record's own pairs, from "action" or
// "businessType" on (the common fields cut off).
class Records
{
public:
    static void install();
    static void clear();
    static QList<Pairs> all();
    // Records whose "action" is action.
    static QList<Pairs> withAction(const QString &action);
    static QString value(const Pairs &record, const QString &key);
};

// The companion program: a local server at a private path that the channel connects to. Frames
// (0x02 text 0x03) received from the channel are collected; replies are written as frames.
class FakeCompanion
{
public:
    FakeCompanion();
    ~FakeCompanion();
    QString path() const { return m_path; }
    bool waitForClient(int timeoutMs = 15000);
    // The texts received so far, in order.
    QStringList messages();
    bool waitForMessages(int count, int timeoutMs = 15000);
    void send(const QString &text);

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
    QPointer<QLocalSocket> m_client;
    QByteArray m_buffer;
    QStringList m_messages;
};

// The settings file "TevConfig.ini" of the per-user data folder.
QString settingsPath();
void writeSetting(const QString &key, const QVariant &value);
void clearSettings();

// A window built against a fake companion, the warehouse server of the test program and a
// portal host; the window is shown. Usage records and log lines are captured from the start.
class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the window (the companion connected).
    void build();

    QString portalHost() const { return QStringLiteral("portal.example.test"); }

    std::unique_ptr<FakeCompanion> companion;
    std::unique_ptr<MainWindow> window;
    int savedReconnect = 0;
    QString savedServerName;
    tevtest::ScopedEnv portal{ "TEV_HOSTS_PORTAL", "portal.example.test" };
};

} // namespace alttest
