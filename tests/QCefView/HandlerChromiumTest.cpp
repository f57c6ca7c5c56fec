// The browser client's callbacks against the real engine: display, focus and keys, the context
// menu, pop-ups and downloads, URL scheme routing, load errors, renderer crashes and HTTP
// authentication. Pages come from local test servers.
#include "HostTestSupport.h"

#include "BrowserHandlerRules.h"
#include "DebugCapture.h"
#include "EventWait.h"
#include "PCryptoUtil.h"
#include "QCefView.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "ScreenPixels.h"
#include "StubPlayer.h"
#include "TestHttpServer.h"

#include "include/cef_browser.h"
#include "include/tev_engine.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>

using hosttest::HostWindow;
using tevtest::ScopedEnv;
using tevtest::htmlPage;
using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;
using tevtest::waitUntil;

namespace {

// A page view that records every hook call as "hook|arg|arg".
class RecordingView : public QCefView
{
public:
    RecordingView(const QString &url, QWidget *parent) : QCefView(url, parent) { }

    QStringList events;

    QStringList matching(const QString &prefix) const
    {
        QStringList found;
        for (const QString &e : events) {
            if (e.startsWith(prefix))
                found.append(e);
        }
        return found;
    }
    int count(const QString &prefix) const { return matching(prefix).size(); }

    void onGetAllCookie(const QString &cookie) override { events << "cookies|" + cookie; }
    void onAddressChange(const QString &url) override { events << "address|" + url; }
    void onTitleChange(const QString &title) override { events << "title|" + title; }
    void onIconChange(const QList<QString> &icons) override
    {
        events << "icons|" + QStringList(icons).join('|');
    }
    void onPageZoomChange(const QString &zoom) override { events << "zoom|" + zoom; }
    void onFullscreenModeChange(bool on) override
    {
        events << QStringLiteral("fullscreen|%1").arg(on);
    }
    void onTakeFocus() override { events << "takeFocus"; }
    void onGotFocus() override { events << "gotFocus"; }
    void onKeyEvent(int key) override { events << QStringLiteral("key|%1").arg(key); }
    void onBeforePopup(const QString &url, const QString &frame) override
    {
        events << "popup|" + url + "|" + frame;
    }
    void doClose() override { events << "doClose"; }
    void onLoadStateChange(bool loading) override
    {
        events << QStringLiteral("loading|%1").arg(loading);
    }
    void onLoadStart() override { events << "loadStart"; }
    void onLoadEnd(int status) override { events << QStringLiteral("loadEnd|%1").arg(status); }
    void onLoadError(int code, const QString &text, const QString &url) override
    {
        events << QStringLiteral("loadError|%1|").arg(code) + text + "|" + url;
    }
    void OnResourceResponse(const QString &, const QString &, const QString &) override
    {
        events << "resourceResponse";
    }
    void OnConsoleMessage(const QString &, const QString &, int) override { events << "console"; }
    void clearCookies() override
    {
        events << "clearCookies";
        QCefView::clearCookies();
    }
};

// Browsers the engine creates and closes while it lives.
class BrowserWatch : public tevcef::EngineObserver
{
public:
    BrowserWatch() { tevcef::addEngineObserver(this); }
    ~BrowserWatch() override { tevcef::removeEngineObserver(this); }

    void browserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowser> opener,
                        QObject *) override
    {
        if (opener)
            popups.append(browser->GetIdentifier());
    }
    void browserClosed(CefRefPtr<CefBrowser> browser) override
    {
        closed.append(browser->GetIdentifier());
    }

    QList<int> popups;
    QList<int> closed;
};

// Receives the URLs handed to the desktop's opener.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TestHttpRequest lastRequestFor(const TestHttpServer &server, const QByteArray &path)
{
    const QList<TestHttpRequest> requests = server.requests(path);
    return requests.isEmpty() ? TestHttpRequest() : requests.last();
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg"
    "==");

class HandlerPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        server.setReply("/ok", TestHttpReply::html(htmlPage("ok", "ok")));
        server.setReply("/other", TestHttpReply::html(htmlPage("other")));
        host.reset(new HostWindow());
        hosttest::clearRecords();
    }
    void TearDown() override
    {
        tevcef::setSaveFileDialog(nullptr);
        host.reset();
        EXPECT_TRUE(hosttest::waitForEngineStop());
    }

    // A view showing path, after its first load ended.
    RecordingView *open(const QString &path)
    {
        auto *view = new RecordingView(server.url(path), host->widget());
        host->widget()->layout()->addWidget(view);
        if (!hosttest::waitForBrowser(view))
            return nullptr;
        if (!waitUntil([&]() { return view->count("loadEnd|") > 0; }))
            return nullptr;
        return view;
    }

    static CefRefPtr<QCefViewBrowserHandler> handler(QCefView *view)
    {
        return hosttest::handlerOf(view);
    }
    static CefRefPtr<CefBrowser> browser(QCefView *view) { return handler(view)->GetBrowser(); }
    static void run(QCefView *view, const QString &script)
    {
        browser(view)->GetMainFrame()->ExecuteJavaScript(script, CefString(), 0);
    }
    static QString mainUrl(QCefView *view)
    {
        return browser(view)->GetMainFrame()->GetURL().toQString();
    }
    // The page's body markup, read back through its title.
    static QString bodyOf(RecordingView *view)
    {
        view->events.clear();
        run(view, "document.title = 'body:' + document.body.innerHTML");
        if (!waitUntil([&]() { return view->count("title|body:") > 0; }))
            return QString();
        return view->matching("title|body:").last().mid(QStringLiteral("title|body:").size());
    }
    static bool command(QCefView *view, int id)
    {
        return handler(view)->OnContextMenuCommand(browser(view), browser(view)->GetMainFrame(),
                                                   nullptr, id, EVENTFLAG_NONE);
    }

    TestHttpServer server;
    std::unique_ptr<HostWindow> host;
};

// ---- Display, focus and keys ----

TEST_F(HandlerPages, AddressTitleAndIconsReachTheView)
{
    server.setReply("/icon.png", TestHttpReply::text(200, kPng, "image/png"));
    server.setReply("/display",
                    TestHttpReply::html("<html><head><title>Display</title>"
                                        "<link rel='icon' href='/icon.png'></head><body>"
                                        "<script>console.log('to the console only');</script>"
                                        "</body></html>"));
    RecordingView *view = open("/display");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->events.contains("address|" + server.url("/display")));
    ASSERT_TRUE(waitUntil([&]() { return view->events.contains("title|Display"); }));
    ASSERT_TRUE(waitUntil([&]() { return view->count("icons|") > 0; }));
    EXPECT_EQ(view->matching("icons|").last(), "icons|" + server.url("/icon.png"));
    // Console messages never reach the view; the resource hook is never called.
    EXPECT_EQ(view->count("console"), 0);
    EXPECT_EQ(view->count("resourceResponse"), 0);
}

TEST_F(HandlerPages, KeysFocusAndFullScreenReachTheView)
{
    server.setReply("/keys",
                    TestHttpReply::html(htmlPage("keys",
                                             "<script>document.onclick = function() {"
                                             "document.documentElement.requestFullscreen(); };"
                                             "</script>")));
    RecordingView *view = open("/keys");
    ASSERT_TRUE(view);
    QWindow *window = tevcef::windowOf(browser(view));
    ASSERT_TRUE(window);

    // Focus given and taken.
    browser(view)->GetHost()->SetFocus(true);
    ASSERT_TRUE(waitUntil([&]() { return view->count("gotFocus") > 0; }));
    browser(view)->GetHost()->SetFocus(false);
    ASSERT_TRUE(waitUntil([&]() { return view->count("takeFocus") > 0; }));
    const int gotBefore = view->count("gotFocus");
    browser(view)->GetHost()->SetFocus(true);
    ASSERT_TRUE(waitUntil([&]() { return view->count("gotFocus") > gotBefore; }));

    // One key press: down, character and up, each with the character.
    view->events.clear();
    QTest::keyClick(window, Qt::Key_A);
    ASSERT_TRUE(waitUntil([&]() { return view->count("key|") >= 3; }));
    tevtest::spinFor(100);
    EXPECT_EQ(view->matching("key|"), (QStringList{ "key|97", "key|97", "key|97" }));

    // Full screen asked by the page, and left through the menu command.
    view->events.clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&]() { return view->events.contains("fullscreen|1"); }));
    EXPECT_TRUE(command(view, browserrules::kCmdExitFullscreen));
    EXPECT_EQ(view->events.last(), "fullscreen|0");
    run(view, "document.exitFullscreen()");
}

// ---- Context menu ----

QAction *actionFor(QMenu *menu, int id)
{
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    }
    return nullptr;
}

TEST_F(HandlerPages, PageMenuOffersTheProgramsEntries)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    QWindow *window = tevcef::windowOf(browser(view));
    ASSERT_TRUE(window);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&]() {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QStringList texts;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts.append(a->text());
    }
    ASSERT_GE(texts.size(), 7);
    EXPECT_EQ(texts.mid(texts.size() - 6),
              (QStringList{ "&Reload", "&Dev Tools", "&Clear Cookies", "&Zoom In", "&Zoom Out",
                            "&Restore" }));
    EXPECT_TRUE(actionFor(menu, MENU_ID_BACK)) << "the engine's entries stay";

    QAction *zoomIn = actionFor(menu, browserrules::kCmdZoomIn);
    ASSERT_TRUE(zoomIn);
    zoomIn->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&]() { return view->events.contains("zoom|125%"); }));
    EXPECT_NEAR(std::pow(1.2, browser(view)->GetHost()->GetZoomLevel()), 1.25, 1e-9);
}

TEST_F(HandlerPages, ZoomCommandsStepWithinTheRange)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(command(view, browserrules::kCmdZoomIn));
    QStringList zooms = view->matching("zoom|");
    ASSERT_EQ(zooms.size(), 16);
    EXPECT_EQ(zooms.first(), "zoom|125%");
    EXPECT_EQ(zooms.last(), "zoom|500%");
    EXPECT_NEAR(std::pow(1.2, browser(view)->GetHost()->GetZoomLevel()), 5.0, 1e-9);

    // A seventeenth step changes and reports nothing, but is still handled.
    EXPECT_TRUE(command(view, browserrules::kCmdZoomIn));
    EXPECT_EQ(view->count("zoom|"), 16);
    EXPECT_NEAR(std::pow(1.2, browser(view)->GetHost()->GetZoomLevel()), 5.0, 1e-9);

    EXPECT_TRUE(command(view, browserrules::kCmdZoomRestore));
    EXPECT_EQ(view->events.last(), "zoom|100%");
    EXPECT_NEAR(browser(view)->GetHost()->GetZoomLevel(), 0.0, 1e-12);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(command(view, browserrules::kCmdZoomOut));
    EXPECT_EQ(view->matching("zoom|").mid(17), (QStringList{ "zoom|75%", "zoom|50%", "zoom|25%" }));

    // Ids of the engine's own entries are left to the engine.
    EXPECT_FALSE(command(view, MENU_ID_BACK));
    EXPECT_FALSE(command(view, MENU_ID_USER_FIRST));
}

TEST_F(HandlerPages, ReloadAndClearCookiesCommands)
{
    TestHttpReply withCookie = TestHttpReply::html(htmlPage("cookie"));
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("shelf=A7; Path=/")));
    server.setReply("/cookie", withCookie);
    RecordingView *view = open("/cookie");
    ASSERT_TRUE(view);

    EXPECT_TRUE(command(view, browserrules::kCmdReload));
    ASSERT_TRUE(waitUntil([&]() { return server.requestCount("/cookie") == 2; }));
    EXPECT_EQ(lastRequestFor(server, "/cookie").header("Cookie"), "shelf=A7");

    EXPECT_TRUE(command(view, browserrules::kCmdClearCookies));
    EXPECT_EQ(view->count("clearCookies"), 1);
    ASSERT_TRUE(waitUntil([&]() { return server.requestCount("/cookie") == 3; }));
    EXPECT_FALSE(lastRequestFor(server, "/cookie").hasHeader("Cookie"));
}

TEST_F(HandlerPages, DevToolsAreServedByTheSameClient)
{
    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    view->events.clear();
    EXPECT_TRUE(command(view, browserrules::kCmdDevTools));
    ASSERT_TRUE(waitUntil([&]() { return browser(view)->GetHost()->HasDevTools(); }));
    // The tools' own address reaches this view too.
    EXPECT_TRUE(waitUntil([&]() { return view->count("address|devtools:") > 0; }))
        << view->events.join('\n').toStdString();
    browser(view)->GetHost()->CloseDevTools();
    EXPECT_TRUE(waitUntil([&]() { return !browser(view)->GetHost()->HasDevTools(); }));
}

// ---- Pop-ups, downloads and URL schemes ----

TEST_F(HandlerPages, OrdinaryPopupsBecomeNewTabRequests)
{
    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    run(view, "window.open('/other', 'frameX')");
    ASSERT_TRUE(waitUntil([&]() { return view->count("popup|") == 1; }));
    // With the frame name the page gave.
    EXPECT_EQ(view->matching("popup|").first(), "popup|" + server.url("/other") + "|frameX");
    EXPECT_EQ(
        hosttest::recordsContaining("manual popup page,target_url:" + server.url("/other")).size(),
        1);

    // A download address in other letter case is an ordinary pop-up.
    run(view, "window.open('/api/goodsinfo/exportgoodsmaterial?id=1')");
    ASSERT_TRUE(waitUntil([&]() { return view->count("popup|") == 2; }));
    tevtest::spinFor(200);
    EXPECT_TRUE(watch.popups.isEmpty()) << "no pop-up browser is created";
    EXPECT_EQ(server.requestCount("/other"), 0);
}

TEST_F(HandlerPages, PopupsOfAGoneViewAreLetThrough)
{
    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    CefRefPtr<QCefViewBrowserHandler> client = handler(view);
    client->setHostWidget(nullptr);
    run(view, "window.open('/other')");
    ASSERT_TRUE(waitUntil([&]() { return watch.popups.size() == 1; }));
    ASSERT_TRUE(waitUntil([&]() { return server.requestCount("/other") == 1; }));
    EXPECT_EQ(view->count("popup|"), 0);
    client->setHostWidget(view);
}

TEST_F(HandlerPages, ModifierClickedLinkIsDropped)
{
    server.setReply("/link",
                    TestHttpReply::html("<html><body style='margin:0'><a href='/other' "
                                        "style='display:block;width:200px;height:100px'>next</a>"
                                        "</body></html>"));
    BrowserWatch watch;
    RecordingView *view = open("/link");
    ASSERT_TRUE(view);
    DebugCapture debug;
    QTest::mouseClick(tevcef::windowOf(browser(view)), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(50, 50));
    ASSERT_TRUE(waitUntil([&]() {
        return !debug
                    .matching("QCefViewBrowserHandler::OnOpenURLFromTab, target_url:"
                              + server.url("/other"))
                    .isEmpty();
    }));
    tevtest::spinFor(200);
    EXPECT_EQ(server.requestCount("/other"), 0) << "not loaded anywhere";
    EXPECT_EQ(view->count("popup|"), 0);
    EXPECT_TRUE(watch.popups.isEmpty());
    EXPECT_EQ(mainUrl(view), server.url("/link"));
}

TEST_F(HandlerPages, DownloadPopupSavesThroughTheDialogAndCloses)
{
    TestHttpReply file = TestHttpReply::text(200, "sku,qty\nA7,3\n", "text/csv");
    file.headers.append(
        qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"goods\"")));
    server.setReply("/api/goodsInfo/exportGoodsMaterial", file);
    QTemporaryDir folder;
    QStringList proposed;
    const QString target = QDir(folder.path()).filePath("saved.csv");
    tevcef::setSaveFileDialog([&](const QString &path) {
        proposed.append(path);
        return target;
    });

    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    run(view, "window.open('/api/goodsInfo/exportGoodsMaterial?warehouse=3')");
    ASSERT_TRUE(waitUntil([&]() { return watch.popups.size() == 1; }));
    ASSERT_TRUE(waitUntil([&]() { return watch.closed.contains(watch.popups.first()); }))
        << hosttest::records().join('\n').toStdString();

    ASSERT_EQ(proposed.size(), 1);
    EXPECT_EQ(QFileInfo(proposed.first()).fileName(), "goods.jpg");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "sku,qty\nA7,3\n");
    const QString url = server.url("/api/goodsInfo/exportGoodsMaterial?warehouse=3");
    EXPECT_EQ(hosttest::recordsContaining("popup download,target_url:" + url).size(), 1);
    EXPECT_EQ(hosttest::recordsContaining("IsComplete:" + url).size(), 1);
    EXPECT_EQ(view->count("popup|"), 0);
    EXPECT_TRUE(browser(view)) << "the main browser stays";
}

TEST_F(HandlerPages, CancelledDownloadClosesOnlyAPopup)
{
    TestHttpReply file = TestHttpReply::text(200, "x", "application/octet-stream");
    file.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                  QByteArray("attachment; filename=\"plan.pdf\"")));
    server.setReply("/api/carrierGroup/dl/template", file);
    server.setReply("/report", file);
    QStringList proposed;
    tevcef::setSaveFileDialog([&](const QString &path) {
        proposed.append(path);
        return QString(); // the user cancels
    });

    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    run(view, "window.open('/api/carrierGroup/dl/template')");
    ASSERT_TRUE(waitUntil([&]() { return watch.popups.size() == 1; }));
    ASSERT_TRUE(waitUntil([&]() { return watch.closed.contains(watch.popups.first()); }));
    EXPECT_EQ(QFileInfo(proposed.value(0)).fileName(), "plan.pdf");
    EXPECT_EQ(hosttest::recordsContaining("IsCanceled:"
                                          + server.url("/api/carrierGroup/dl/"
                                                       "template"))
                  .size(),
              1);

    // In the main browser a cancelled download closes nothing.
    view->navigateToUrl(server.url("/report"));
    ASSERT_TRUE(waitUntil([&]() { return proposed.size() == 2; }));
    ASSERT_TRUE(waitUntil([&]() {
        return !hosttest::recordsContaining("not IsComplete :" + server.url("/report")).isEmpty();
    }));
    tevtest::spinFor(200);
    EXPECT_TRUE(browser(view));
    EXPECT_EQ(watch.closed.size(), 1);
}

// Without a dialog of the program's own the engine's save dialog asks: it shows on the screen
// with the proposed name, and the file goes where it was answered.
TEST_F(HandlerPages, EngineSaveDialogIsDrawnOnTheScreen)
{
    TestHttpReply file = TestHttpReply::text(200, "sku,qty\nA7,3\n", "text/csv");
    file.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                  QByteArray("attachment; filename=\"plan.pdf\"")));
    server.setReply("/report", file);
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath("saved.pdf");
    QString proposed;
    tevtest::ModalWatch dialog(
        [](QWidget *window) { return qobject_cast<QFileDialog *>(window) != nullptr; },
        [](QWidget *window) {
            auto *buttons = window->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QList<QWidget *> parts;
            parts << window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                  << window->findChild<QWidget *>(QStringLiteral("lookInCombo"))
                  << (buttons ? buttons->button(QDialogButtonBox::Save) : nullptr);
            return parts;
        },
        [&](QWidget *window) {
            auto *edit = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            proposed = edit->text();
            edit->setText(target);
            window->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                ->button(QDialogButtonBox::Save)
                ->click();
            return true;
        },
        QStringLiteral("SaveDialog"));

    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    run(view, "location.href = '/report'");
    ASSERT_TRUE(waitUntil([&]() { return dialog.seen() == 1 && QFile::exists(target); }, 20000));
    EXPECT_EQ(dialog.drawn(), 1) << "the dialog was not on the screen";
    EXPECT_EQ(proposed, "plan.pdf");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(waitUntil([&]() { return saved.size() == 13; }));
    EXPECT_EQ(saved.readAll(), "sku,qty\nA7,3\n");
}

TEST_F(HandlerPages, ChirratalkLinksGoToTheDesktopOpener)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("chirratalk", &catcher, "open");
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    view->events.clear();
    run(view, "location.href = 'chirratalk://chat/open?user=Li%20Wei&room=7'");
    ASSERT_TRUE(waitUntil([&]() { return catcher.urls.size() == 1; }));
    QDesktopServices::unsetUrlHandler("chirratalk");
    EXPECT_EQ(catcher.urls.first().toString(QUrl::FullyEncoded),
              "chirratalk://chat/open?user=Li%20Wei&room=7");
    tevtest::spinFor(200);
    EXPECT_EQ(mainUrl(view), server.url("/ok")) << "the page keeps its content";
    EXPECT_EQ(view->count("loadError|"), 0) << "an aborted load shows nothing";
    EXPECT_EQ(view->count("popup|"), 0);
}

TEST_F(HandlerPages, SubFrameNavigationsAreRoutedToo)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("chirratalk", &catcher, "open");
    server.setReply("/framed",
                    TestHttpReply::html(htmlPage("framed",
                                             "<iframe src='chirratalk://"
                                             "group/12'></iframe>")));
    RecordingView *view = open("/framed");
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&]() { return catcher.urls.size() == 1; }));
    QDesktopServices::unsetUrlHandler("chirratalk");
    EXPECT_EQ(catcher.urls.first().toString(), "chirratalk://group/12");
    EXPECT_EQ(mainUrl(view), server.url("/framed"));
}

class VideoLinks : public HandlerPages
{
protected:
    void SetUp() override
    {
        HandlerPages::SetUp();
        m_endpoint = std::make_unique<ScopedEnv>("TEV_VIDEO_CAMERAINFOENDPOINT",
                                                 server.url("/nvr/fetchCameraInfo").toUtf8());
    }
    StubPlayer player;
    std::unique_ptr<ScopedEnv> m_endpoint;
};

TEST_F(VideoLinks, CloudLinkNavigationStartsThePlayer)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    run(view, "location.href = 'varlo://cdn.varlo.example/rec/2024-01-31.mp4?sig=ab&src=varlo'");
    ASSERT_TRUE(waitUntil([&]() { return player.runs().size() == 1; }));
    EXPECT_EQ(player.runs().first(),
              (QStringList{ "-x", "960", "-y", "540",
                            "http://cdn.http.example/rec/2024-01-31.mp4?sig=ab&src=http" }));
    EXPECT_EQ(mainUrl(view), server.url("/ok"));
    EXPECT_EQ(view->count("loadError|"), 0);
}

TEST_F(VideoLinks, NativeLinkPopupInCapitalsAsksForTheCamera)
{
    server.setReply("/nvr/fetchCameraInfo",
                    TestHttpReply::text(200,
                                        R"({"success":true,"nvrIp":"10.2.0.8","nvrUsrName":"op",)"
                                        R"("nvrPassword":"s e/cret","nvrChannel":35})",
                                        "application/json"));
    BrowserWatch watch;
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    const QString remainder
        = QString(37, 'r') + "CAM-000000000000000042XY" + "/1706688900/1706690700";
    run(view, "window.open('VARLO://NATIVE/" + remainder + "')");
    ASSERT_TRUE(waitUntil([&]() { return player.runs().size() == 1; }));
    ASSERT_EQ(server.requestCount("/nvr/fetchCameraInfo"), 1);
    EXPECT_EQ(lastRequestFor(server, "/nvr/fetchCameraInfo").body,
              "{\"yoma\":\"CAM-000000000000000042XY\"}");
    const QStringList args = player.runs().first();
    ASSERT_EQ(args.size(), 5);
    EXPECT_TRUE(args[4].startsWith("rtsp://op:s%20e%2Fcret@10.2.0.8:554/Streaming/tracks/201"
                                   "?starttime="))
        << args[4].toStdString();
    EXPECT_EQ(view->count("popup|"), 0);
    EXPECT_TRUE(watch.popups.isEmpty());

    // The same link followed inside the page: the camera lookup waits inside the navigation
    // callback, and the page stays.
    run(view, "location.href = 'varlo://native/" + remainder + "'");
    ASSERT_TRUE(waitUntil([&]() { return player.runs().size() == 2; }));
    EXPECT_EQ(server.requestCount("/nvr/fetchCameraInfo"), 2);
    EXPECT_EQ(player.runs().at(1), args);
    tevtest::spinFor(200);
    EXPECT_EQ(mainUrl(view), server.url("/ok"));
    EXPECT_EQ(view->count("loadError|"), 0);
}

// ---- Load errors and crashes ----

TEST_F(HandlerPages, FailedLoadShowsTheEscapedErrorPage)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    view->events.clear();
    const QString failed = "http://nohost.invalid/a?q=<b>&n=1";
    view->navigateToUrl(failed);
    ASSERT_TRUE(waitUntil([&]() { return view->count("loadError|") == 1; }));
    const QStringList parts = view->matching("loadError|").first().split('|');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[1], "-105");
    const QString text = parts[2];
    const QString url = parts[3];
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(url.startsWith("http://nohost.invalid/a?q=")) << url.toStdString();

    // The frame shows the error page under the failed address.
    ASSERT_TRUE(waitUntil([&]() { return view->count("loadEnd|") > 0; }))
        << view->events.join('\n').toStdString();
    EXPECT_EQ(mainUrl(view), url);
    const QString body = bodyOf(view);
    EXPECT_EQ(body,
              "<h2>Failed to load URL: " + url.toHtmlEscaped()
                  + " </h2><h2>Error: " + text.toHtmlEscaped() + "(-105)</h2>");
    EXPECT_EQ(view->count("loadError|"), 0) << "the error page itself loads";
    EXPECT_EQ(hosttest::recordsContaining("OnLoadError, ErrorCode:-105,failedUrl:" + url).size(),
              1);
}

TEST_F(HandlerPages, AbortedAndUnknownSchemeLoadsShowNoPage)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);

    // The routing cancels the navigation: the engine reports it aborted (-3).
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("chirratalk", &catcher, "open");
    view->events.clear();
    run(view, "location.href = 'chirratalk://x'");
    ASSERT_TRUE(waitUntil(
        [&]() { return !hosttest::recordsContaining("OnLoadError, ErrorCode:-3,").isEmpty(); }));
    QDesktopServices::unsetUrlHandler("chirratalk");
    EXPECT_EQ(catcher.urls.size(), 1);
    // An unknown scheme (-302): the routing takes every scheme the engine knows, so the
    // engine's report is given directly.
    handler(view)->OnLoadError(browser(view), browser(view)->GetMainFrame(), ERR_UNKNOWN_URL_SCHEME,
                               "net::ERR_UNKNOWN_URL_SCHEME", "tevunknown://shelf/7");
    EXPECT_EQ(
        hosttest::recordsContaining("OnLoadError, ErrorCode:-302,failedUrl:tevunknown://shelf/7")
            .size(),
        1);
    tevtest::spinFor(200);
    EXPECT_EQ(view->count("loadError|"), 0);
    EXPECT_EQ(mainUrl(view), server.url("/ok"));
    EXPECT_EQ(bodyOf(view), "ok");
}

TEST_F(HandlerPages, CrashedRendererIsReloadedAFewTimes)
{
    RecordingView *view = open("/ok");
    ASSERT_TRUE(view);
    auto killRenderer = [&]() {
        const qint64 pid
            = tevcef::webEngineViewOf(browser(view))->property("renderProcessPid").toLongLong();
        if (pid <= 0)
            return false;
        ::kill(pid_t(pid), SIGKILL);
        return true;
    };
    for (int reload = 1; reload <= browserrules::CrashReloadLimit::kMaxReloads; ++reload) {
        const int loadsBefore = view->count("loadEnd|200");
        ASSERT_TRUE(killRenderer()) << reload;
        ASSERT_TRUE(waitUntil([&]() { return server.requestCount("/ok") == 1 + reload; }))
            << reload;
        ASSERT_TRUE(waitUntil([&]() { return view->count("loadEnd|200") > loadsBefore; }))
            << view->events.join('\n').toStdString();
    }
    ASSERT_TRUE(killRenderer());
    ASSERT_TRUE(
        waitUntil([&]() { return !hosttest::recordsContaining("reloads exhausted").isEmpty(); }));
    tevtest::spinFor(300);
    EXPECT_EQ(server.requestCount("/ok"), 1 + browserrules::CrashReloadLimit::kMaxReloads);
}

// ---- HTTP authentication ----

class Authentication : public HandlerPages
{
protected:
    static constexpr const char *kKey = "Wh-Video-Key-16c";

    void SetUp() override
    {
        HandlerPages::SetUp();
        server.setHandler([](const TestHttpRequest &request) {
            if (request.path != "/secret")
                return TestHttpReply::text(404, "none");
            if (request.header("Authorization")
                == "Basic " + QByteArray("viewer:pa55 word").toBase64())
                return TestHttpReply::html(htmlPage("granted"));
            TestHttpReply refused = TestHttpReply::html(htmlPage("refused"));
            refused.status = 401;
            refused.headers.append(
                qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"video\"")));
            return refused;
        });
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        m_settings = folder + "/TevConfig.ini";
        QFile::remove(m_settings);
    }
    void TearDown() override
    {
        QFile::remove(m_settings);
        HandlerPages::TearDown();
    }
    void writeAccount(const QString &server)
    {
        QSettings settings(m_settings, QSettings::IniFormat);
        settings.setValue("/Video/FtpServer", server);
        settings.setValue("/Video/FtpAccount", "viewer");
        settings.setValue("/Video/sec_FtpPassword",
                          PCryptoUtil::AES128_EBC_encodeText_toHexString("pa55 word", kKey));
    }
    // Requests of the page itself: once the realm is known the engine also sends the
    // credentials unasked with the page's other requests (its icon).
    int authorizedRequests() const
    {
        int n = 0;
        for (const TestHttpRequest &r : server.requests())
            n += r.path == "/secret" && r.hasHeader("Authorization");
        return n;
    }

    ScopedEnv m_key{ "TEV_VIDEO_PASSWORDKEY", kKey };
    QString m_settings;
};

TEST_F(Authentication, ChallengeOfTheVideoServerIsAnsweredFromTheSettings)
{
    writeAccount("127.0.0.1");
    RecordingView *view = open("/secret");
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&]() { return view->count("loadEnd|200") == 1; }))
        << view->events.join('\n').toStdString();
    EXPECT_TRUE(view->events.contains("title|granted"));
    EXPECT_EQ(authorizedRequests(), 1);
    EXPECT_EQ(hosttest::recordsContaining("TevConfig.ini filepath:" + m_settings).size(), 1);
}

TEST_F(Authentication, ChallengeOfAnotherHostIsCancelled)
{
    writeAccount("video.example.com");
    RecordingView *view = open("/secret");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->matching("loadEnd|"), QStringList{ "loadEnd|401" });
    EXPECT_EQ(authorizedRequests(), 0);
    EXPECT_EQ(hosttest::recordsContaining("TevConfig.ini filepath:").size(), 1);
}

} // namespace

#include "HandlerChromiumTest.moc"
