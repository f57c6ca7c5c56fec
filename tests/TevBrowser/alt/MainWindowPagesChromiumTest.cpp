// The alternative main window and its pages on the real engine: page messages at the page view's
// seam, answered from the settings file or sent to a companion server, the companion's replies
// handed to the pages (seen as the "CallbackFunc" process messages the renderers get), and the
// sign-in from real cookies with the throttled registration at the warehouse server.
#include "MainWindowTestSupport.h"

#include "PBrowserTabItemX.h"

#include "browser/BrowserBridge.h"
#include "include/tev_engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace alttest;
using Access = MainWindowTestAccess;
using tevtest::TestHttpReply;

namespace {

// A process message on its way to a renderer: the page (main frame address) it is for, its
// name and its strings, and whether the bridge took it for a running renderer.
struct SentMessage
{
    QString page;
    QString name;
    QStringList strings;
    bool delivered = false;
};

QList<SentMessage> g_sent;

void recordProcessMessages()
{
    tevcef::setProcessMessageSender([](CefRefPtr<CefBrowser> browser, CefProcessId target,
                                       const CefRefPtr<CefProcessMessage> &message) {
        SentMessage sent;
        sent.page = browser->GetMainFrame()->GetURL().ToString().c_str();
        sent.name = QString::fromStdString(message->GetName().ToString());
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        for (size_t i = 0; i < args->GetSize(); ++i)
            sent.strings << QString::fromStdString(args->GetString(i).ToString());
        sent.delivered = tevcef::bridge::BrowserBridge::instance()->sendToRenderer(browser, target, message);
        g_sent << sent;
        return sent.delivered;
    });
}

void forwardProcessMessages()
{
    tevcef::setProcessMessageSender([](CefRefPtr<CefBrowser> browser, CefProcessId target,
                                       const CefRefPtr<CefProcessMessage> &message) {
        return tevcef::bridge::BrowserBridge::instance()->sendToRenderer(browser, target, message);
    });
}

QList<SentMessage> callbacks()
{
    QList<SentMessage> found;
    for (const SentMessage &m : g_sent)
        if (m.name == QLatin1String("CallbackFunc"))
            found << m;
    return found;
}

class MainWindowPages : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(pages.start());
        for (const char *path : { "/one", "/two", "/three" })
            pages.setReply(path, TestHttpReply::html(QByteArray("<html><title>") + path
                                                     + "</title><body>page</body></html>"));
        recordProcessMessages();
        g_sent.clear();
    }
    void TearDown() override
    {
        forwardProcessMessages();
        MainWindowFixture::TearDown();
    }

    // Opens a tab on a page of the server and waits until the page has loaded.
    PTevCefView *openPage(const char *path, PBrowserTabItemX::TabType type, bool activate = true)
    {
        window->addBrowser(pages.url(QLatin1String(path)), type, QLatin1String(path), activate);
        PTevCefView *view = Access::view(*window, Access::tabs(*window).last());
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        QSignalSpy loads(view, SIGNAL(loadEnd(int)));
        EXPECT_TRUE(tevtest::waitUntil([&] { return loads.count() > 0; }, 30000)) << path;
        // The renderer has its extensions once the page is there.
        tevtest::waitUntil([&] { return false; }, 200);
        return view;
    }

    static void pageMessage(PTevCefView *view, const QString &module, const QString &todo,
                            const QString &params)
    {
        emit view->webMsgReceived(view, QStringLiteral("page"), module, todo, params);
    }

    tevtest::TestHttpServer pages;
};

// "config" messages are answered at once from [Main] of the settings file, to the page that
// asked; the reply reaches that page's renderer as "CallbackFunc".
TEST_F(MainWindowPages, ConfigAnswerReachesTheAskingPage)
{
    writeSetting(QStringLiteral("/Main/LogLevel"), QStringLiteral("TRACE"));
    build();
    PTevCefView *one = openPage("/one", PBrowserTabItemX::PageTab);
    PTevCefView *two = openPage("/two", PBrowserTabItemX::FunctionTab);
    ASSERT_TRUE(one && two);
    g_sent.clear();

    pageMessage(one, QStringLiteral("config"), QStringLiteral("getConfig"),
                QStringLiteral("{\"keyName\":\"LogLevel\"}"));
    EXPECT_EQ(Access::messageView(*window), one);
    ASSERT_EQ(callbacks().size(), 1);
    const SentMessage reply = callbacks().first();
    EXPECT_EQ(reply.page, pages.url("/one"));
    EXPECT_TRUE(reply.delivered) << "the page's renderer takes it";
    EXPECT_EQ(reply.strings,
              (QStringList{ "CallbackFunc",
                            "{\"data\":{\"LogLevel\":\"TRACE\",\"keyName\":\"LogLevel\"},"
                            "\"error\":{\"errorCode\":\"\",\"errorMsg\":\"\"},\"module\":\"config\","
                            "\"success\":true,\"toDo\":\"getConfig\"}" }));
    EXPECT_TRUE(companion->messages().isEmpty()) << "answered locally";

    // A failing request still answers, with the empty text.
    g_sent.clear();
    pageMessage(two, QStringLiteral("config"), QStringLiteral("getConfig"), QStringLiteral("[1]"));
    ASSERT_EQ(callbacks().size(), 1);
    EXPECT_EQ(callbacks().first().page, pages.url("/two"));
    EXPECT_EQ(callbacks().first().strings, (QStringList{ "CallbackFunc", "" }));
    EXPECT_EQ(LogLines::containing(QStringLiteral("'keyName' not exist")).size(), 1);
}

TEST_F(MainWindowPages, ConfigAnswerTable)
{
    writeSetting(QStringLiteral("/Main/LogLevel"), QStringLiteral("TRACE"));
    writeSetting(QStringLiteral("/Main/Empty"), QString());
    writeSetting(QStringLiteral("/Main/keyName"), QStringLiteral("self"));
    writeSetting(QStringLiteral("/Video/secret"), QStringLiteral("video-value"));
    writeSetting(QStringLiteral("/Main/sub/key"), QStringLiteral("nested"));
    build();
    const struct
    {
        const char *module, *todo, *params;
        const char *data;   // expected "data" object; nullptr: the empty reply
        const char *logged; // the error line, for the empty reply
    } cases[] = {
        { "config", "get", "{\"keyName\":\"LogLevel\"}", "{\"LogLevel\":\"TRACE\",\"keyName\":\"LogLevel\"}", nullptr },
        { "config", "get", "{\"keyName\":\"Missing\"}", "{\"Missing\":\"fasle\",\"keyName\":\"Missing\"}", nullptr },
        { "config", "get", "{\"keyName\":\"Empty\"}", "{\"Empty\":\"fasle\",\"keyName\":\"Empty\"}", nullptr },
        { "config", "get", "{\"keyName\":\"keyName\"}", "{\"keyName\":\"self\"}", nullptr },
        // Names that look like paths stay inside [Main].
        { "config", "get", "{\"keyName\":\"../Video/secret\"}", "{\"../Video/secret\":\"fasle\",\"keyName\":\"../Video/secret\"}", nullptr },
        { "config", "get", "{\"keyName\":\"/../Video/secret\"}", "{\"/../Video/secret\":\"fasle\",\"keyName\":\"/../Video/secret\"}", nullptr },
        { "config", "get", "{\"keyName\":\"sub/key\"}", "{\"keyName\":\"sub/key\",\"sub/key\":\"nested\"}", nullptr },
        { "", "get", "{\"keyName\":\"LogLevel\"}", nullptr, "module is Empty" },
        { "config", "", "{\"keyName\":\"LogLevel\"}", nullptr, "todo is Empty" },
        { "config", "get", "", nullptr, "param is Empty" },
        { "config", "get", "{not json", nullptr, "param json incorrect" },
        { "config", "get", "[\"keyName\"]", nullptr, "'keyName' not exist" },
        { "config", "get", "{\"other\":1}", nullptr, "'keyName' not exist" },
        { "config", "get", "{\"keyName\":5}", nullptr, "'keyName' is not String" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        LogLines::clear();
        const QString reply = window->getPrintConfig(QString::fromUtf8(c.module),
                                                     QString::fromUtf8(c.todo),
                                                     QString::fromUtf8(c.params));
        if (!c.data) {
            EXPECT_EQ(reply, QString());
            EXPECT_EQ(LogLines::containing(QString::fromUtf8(c.logged)).size(), 1) << c.logged;
            continue;
        }
        const QString expected = QStringLiteral("{\"data\":") + QString::fromUtf8(c.data)
            + QStringLiteral(",\"error\":{\"errorCode\":\"\",\"errorMsg\":\"\"},\"module\":\"")
            + QString::fromUtf8(c.module) + QStringLiteral("\",\"success\":true,\"toDo\":\"")
            + QString::fromUtf8(c.todo) + QStringLiteral("\"}");
        EXPECT_EQ(reply, expected);
    }
    // Nothing is written.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.allKeys().size(), 5);
}

// Other modules go to the companion as type-2 pipe messages; its replies go to the page that
// spoke last and to every function tab.
TEST_F(MainWindowPages, MessagesTravelToTheCompanionAndBack)
{
    build();
    PTevCefView *one = openPage("/one", PBrowserTabItemX::PageTab);
    PTevCefView *two = openPage("/two", PBrowserTabItemX::FunctionTab);
    PTevCefView *three = openPage("/three", PBrowserTabItemX::FunctionTab);
    ASSERT_TRUE(one && two && three);
    companion->messages();
    const int before = companion->messages().size();
    g_sent.clear();

    pageMessage(one, QStringLiteral("Config"), QStringLiteral("print"),
                QStringLiteral("{\"file\":\"a.pdf\"}"));
    ASSERT_TRUE(companion->waitForMessages(before + 1));
    EXPECT_EQ(companion->messages().at(before),
              QStringLiteral("{\"data\":{\"module\":\"Config\",\"params\":\"{\\\"file\\\":\\\"a.pdf\\\"}\","
                             "\"toDo\":\"print\"},\"type\":2}"));
    EXPECT_TRUE(callbacks().isEmpty()) << "nothing goes to the page";
    EXPECT_EQ(Access::messageView(*window), one);

    // An empty module: nothing sent anywhere, but the sender is the message view now.
    pageMessage(two, QString(), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(Access::messageView(*window), two);
    pageMessage(one, QString(), QStringLiteral("x"), QStringLiteral("y"));
    tevtest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(companion->messages().size(), before + 1);

    // The reply: the message view (a page tab) and both function tabs, unchanged.
    const QString answer = QStringLiteral("{\"type\":2,\"data\":{\"toDo\":\"print\",\"ok\":\"是\"}}");
    companion->send(answer);
    ASSERT_TRUE(tevtest::waitUntil([] { return callbacks().size() >= 3; }));
    QStringList reached;
    for (const SentMessage &m : callbacks()) {
        EXPECT_EQ(m.strings, (QStringList{ "CallbackFunc", answer }));
        EXPECT_TRUE(m.delivered);
        reached << m.page;
    }
    EXPECT_EQ(reached, (QStringList{ pages.url("/one"), pages.url("/two"), pages.url("/three") }));

    // A closed message view is forgotten; the function tabs still get replies.
    window->closeBrowserTab(Access::tabs(*window).at(1));
    EXPECT_EQ(Access::messageView(*window), nullptr);
    g_sent.clear();
    companion->send(QStringLiteral("again"));
    ASSERT_TRUE(tevtest::waitUntil([] { return callbacks().size() >= 2; }));
    tevtest::waitUntil([] { return false; }, 200);
    ASSERT_EQ(callbacks().size(), 2);
    EXPECT_EQ(callbacks().at(0).page, pages.url("/two"));
    EXPECT_EQ(callbacks().at(1).page, pages.url("/three"));
}

// Sign-in from the warehouse domain's cookies of a real page: the header buttons, the login
// pipe message, and the registration posts with the decoded id, throttled per direction.
class MainWindowSignIn : public MainWindowPages
{
protected:
    void SetUp() override
    {
        MainWindowPages::SetUp();
        warehouseServer().setReply("/device/register", TestHttpReply::text(200, "{}"));
        warehouseServer().setReply("/device/unRegister", TestHttpReply::text(200, "{}"));
        auto cookiePage = [](const QByteArray &setCookies) {
            TestHttpReply reply = TestHttpReply::html("<html><title>t</title><body>x</body></html>");
            for (const QByteArray &cookie : setCookies.split('|'))
                reply.headers << qMakePair(QByteArray("Set-Cookie"), cookie);
            return reply;
        };
        // "u-42" in base64; a second user "u-7".
        const QByteArray scope = "; Domain=.tev.localhost; Path=/";
        pages.setReply("/in", cookiePage("isLogin=true" + scope + "|accountId=dS00Mg==" + scope));
        pages.setReply("/other", cookiePage("isLogin=TRUE" + scope + "|accountId=dS03" + scope));
        pages.setReply("/out", cookiePage("isLogin=false" + scope + "|accountId=; Max-Age=0" + scope));
    }

    int registers() { return warehouseServer().requestCount("/device/register"); }
    int unregisters() { return warehouseServer().requestCount("/device/unRegister"); }
    QString lastUserId(const QByteArray &path)
    {
        const auto requests = warehouseServer().requests(path);
        return requests.isEmpty() ? QString()
                                  : QJsonDocument::fromJson(requests.last().body)
                                        .object()
                                        .value(QStringLiteral("userId"))
                                        .toString();
    }
    bool signedInButtons()
    {
        return window->findChild<QWidget *>(QStringLiteral("pemmoPushButton"))->isVisible()
            && window->findChild<QWidget *>(QStringLiteral("msgBell"))->isVisible()
            && window->findChild<QWidget *>(QStringLiteral("msgCircle"))->isVisible();
    }
    // Each visit reads the cookies at its address change; the store may learn of a response's
    // cookies only after that, so a page is visited again until the reads show what it set.
    bool visitUntil(PTevCefView *view, const char *path, const std::function<bool()> &done)
    {
        for (int i = 0; i < 6; ++i) {
            const int before = LogLines::containing(QStringLiteral("onGetAllCookie:")).size();
            view->navigateToUrl(QStringLiteral("http://app.tev.localhost:%1%2?visit=%3")
                                    .arg(pages.port())
                                    .arg(QLatin1String(path))
                                    .arg(++visits));
            if (tevtest::waitUntil([&] {
                    Access::registerPool(*window).waitForDone(10000);
                    return LogLines::containing(QStringLiteral("onGetAllCookie:")).size() > before
                        && done();
                }, 8000)) // a loaded machine can take seconds per visit
                return true;
        }
        return false;
    }

    int visits = 0;
    tevtest::ScopedEnv cookieDomain{ "TEV_WEB_COOKIEDOMAIN", ".tev.localhost" };
};

TEST_F(MainWindowSignIn, CookiesSignInAndOutWithThrottledRegistration)
{
    build();
    PTevCefView *view = openPage("/one", PBrowserTabItemX::PageTab);
    ASSERT_NE(view, nullptr);
    view->clearCookies();
    tevtest::spinFor(300);
    warehouseServer().clearRequests();
    const int pipeBefore = companion->messages().size();

    ASSERT_TRUE(visitUntil(view, "/in", [&] { return registers() == 1; }));
    EXPECT_TRUE(signedInButtons());
    EXPECT_EQ(Access::userId(*window), QStringLiteral("u-42"));
    EXPECT_EQ(lastUserId("/device/register"), QStringLiteral("u-42"));
    ASSERT_TRUE(companion->waitForMessages(pipeBefore + 1));
    const QJsonObject login = QJsonDocument::fromJson(companion->messages().last().toUtf8()).object();
    EXPECT_EQ(login.value(QStringLiteral("type")).toInt(), 1);
    const QJsonObject data = login.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("module")).toString(), QStringLiteral("login"));
    EXPECT_EQ(data.value(QStringLiteral("toDo")).toString(), QStringLiteral("cookie"));
    EXPECT_TRUE(data.value(QStringLiteral("params")).toString().contains(QStringLiteral("isLogin=true; ")));

    // Signed in again within 600 s: no second registration.
    ASSERT_TRUE(visitUntil(view, "/one", [] { return true; }));
    ASSERT_TRUE(visitUntil(view, "/one", [] { return true; }));
    EXPECT_EQ(registers(), 1);
    EXPECT_TRUE(signedInButtons());

    // Signed out: the unregistration goes at once, with the id; the id is then forgotten.
    ASSERT_TRUE(visitUntil(view, "/out", [&] { return unregisters() == 1; }));
    EXPECT_FALSE(signedInButtons());
    EXPECT_EQ(lastUserId("/device/unRegister"), QStringLiteral("u-42"));
    EXPECT_EQ(Access::userId(*window), QString());
    ASSERT_TRUE(visitUntil(view, "/one", [] { return true; }));
    EXPECT_EQ(unregisters(), 1) << "no id left to unregister";

    // A sign-in in capitals, another user: registered at once (the unregistration cleared the
    // registration's time).
    ASSERT_TRUE(visitUntil(view, "/other", [&] { return registers() == 2; }));
    EXPECT_TRUE(signedInButtons());
    EXPECT_EQ(lastUserId("/device/register"), QStringLiteral("u-7"));
    view->clearCookies();
}

// A sign-in cookie of any other site counts for nothing.
TEST_F(MainWindowSignIn, OnlyTheWarehouseDomainSignsIn)
{
    tevtest::ScopedEnv otherDomain("TEV_WEB_COOKIEDOMAIN", "warehouse.example.test");
    build();
    PTevCefView *view = openPage("/one", PBrowserTabItemX::PageTab);
    ASSERT_NE(view, nullptr);
    view->clearCookies();
    tevtest::spinFor(300);
    warehouseServer().clearRequests();
    const int pipeBefore = companion->messages().size();
    // The cookies are there (the companion gets them), yet nobody signs in.
    ASSERT_TRUE(visitUntil(view, "/in", [&] {
        return companion->messages().size() > pipeBefore
            && companion->messages().last().contains(QStringLiteral("accountId="));
    }));
    EXPECT_FALSE(signedInButtons());
    EXPECT_EQ(Access::userId(*window), QString());
    EXPECT_EQ(registers(), 0);
    view->clearCookies();
}

} // namespace
