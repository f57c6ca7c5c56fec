/*
 * Tests the path of cookies from a visit to the view. Some tests call the visitor by hand with
 * prepared cookies, others let pages set cookies and read them back through the engine's store.
 * The result has three outlets: a signal with the joined string, the list of cookies kept by the
 * view, and a "UserId" message to the renderer, which is read back from the host's log records.
 * Delivery happens later on the UI thread, so tests wait for the signal before they look at the
 * other two.
 */
#include "CCookieVisitor.h"
#include "HostTestSupport.h"
#include "TestHttpServer.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using hosttest::HostWindow;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The cookie domain the tests configure (TEV_WEB_COOKIEDOMAIN, set by main()).
const char kCookieDomain[] = ".tev.localhost";

// Plain strings keep the case tables short; makeCookie turns a row into the engine's type and
// leaves its other fields at their defaults.
struct TestCookie
{
    const char *name;
    const char *value;
    const char *domain;
    const char *path;
};

CefCookie makeCookie(const TestCookie &c)
{
    CefCookie cookie;
    cookie.name = c.name;
    cookie.value = c.value;
    cookie.domain = c.domain;
    cookie.path = c.path;
    return cookie;
}

// Values sent to the renderer as "UserId", in order (from the host's records).
QStringList sentUserIds()
{
    QStringList ids;
    const QString marker = QStringLiteral("Send message back to web:");
    for (const QString &line : hosttest::records()) {
        const int at = line.indexOf(marker);
        // Both conditions are needed to pick the handler's own record. Everything after the marker
        // is taken unchanged, so a record ending in "web:QUJD" gives "QUJD".
        if (at >= 0 && line.contains(QLatin1String("QCefViewBrowserHandlerMessages")))
            ids.append(line.mid(at + marker.size()));
    }
    return ids;
}

class Cookies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        server.setReply("/blank", TestHttpReply::html("<html><title>blank</title></html>"));
        host.reset(new HostWindow());
        view = host->addView(server.url("/blank"));
        ASSERT_TRUE(hosttest::waitForBrowser(view));
        // Cleared last, so messages from starting up do not count as results of a test.
        hosttest::clearRecords();
    }
    void TearDown() override
    {
        host.reset();
        EXPECT_TRUE(hosttest::waitForEngineStop());
    }

    // One visit over `cookies`, as the engine makes it, on the calling thread.
    static void visit(CefRefPtr<CCookieVisitor> visitor, const std::vector<TestCookie> &cookies)
    {
        bool deleteCookie = false;
        const int total = static_cast<int>(cookies.size());
        // A true result asks for the next cookie. With no cookies the loop body never runs and
        // Visit is not called, so the visitor learns of the empty visit only through its own end.
        for (int i = 0; i < total; ++i)
            EXPECT_TRUE(visitor->Visit(makeCookie(cookies[i]), i, total, deleteCookie));
        EXPECT_FALSE(deleteCookie);
    }

    // Base of the test server under a name on the cookie domain.
    QString onDomain(const QString &path) const
    {
        // Chromium resolves names below localhost to the local machine, so the test server answers
        // here while the page counts as part of the cookie domain.
        return QStringLiteral("http://app.tev.localhost:%1%2").arg(server.port()).arg(path);
    }

    TestHttpServer server;
    std::unique_ptr<HostWindow> host;
    PTevCefView *view = nullptr;
};

} // namespace

TEST_F(Cookies, VisitorBuildsOneCookieStringAndSendsTheAccountId)
{
    // A cookie with an empty name, value or domain is left out, as in "a=1; " for the pairs a=1
    // and an unnamed 2. A user id is sent only for the exact name "accountId" on the exact
    // configured domain, once per match and in visit order; the path plays no part.
    const struct
    {
        const char *what;
        std::vector<TestCookie> cookies;
        const char *expected;
        QStringList userIds;
    } cases[] = {
        { "two sites",
          { { "a", "1", "x.test", "/" }, { "b", "2", "y.test", "/" } },
          "a=1; b=2; ",
          {} },
        { "single", { { "a", "1", "x.test", "/" } }, "a=1; ", {} },
        { "empty last cookie",
          { { "a", "1", "x.test", "/" }, { "", "2", "x.test", "/" } },
          "a=1; ",
          {} },
        { "empty value first",
          { { "e", "", "x.test", "/" }, { "a", "1", "x.test", "/" } },
          "a=1; ",
          {} },
        { "only empty", { { "a", "1", "", "/" } }, "", {} },
        { "no cookie at all", {}, "", {} },
        { "account on domain",
          { { "accountId", "QUJD", kCookieDomain, "/" }, { "c", "3", "x.test", "/" } },
          "accountId=QUJD; c=3; ",
          { QStringLiteral("QUJD") } },
        { "account on host only",
          { { "accountId", "QUJD", "app.tev.localhost", "/" } },
          "accountId=QUJD; ",
          {} },
        { "other letter case",
          { { "AccountId", "QUJD", kCookieDomain, "/" } },
          "AccountId=QUJD; ",
          {} },
        { "two accounts",
          { { "accountId", "one", kCookieDomain, "/" },
            { "accountId", "two", kCookieDomain, "/wms" } },
          "accountId=one; accountId=two; ",
          { QStringLiteral("one"), QStringLiteral("two") } },
        { "value kept as stored",
          { { "accountId", "a%3D=", kCookieDomain, "/" } },
          "accountId=a%3D=; ",
          { QStringLiteral("a%3D=") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy delivered(view, SIGNAL(getAllCookie(QString)));
        hosttest::clearRecords();
        // The visitor is a temporary whose last reference goes when this call ends. The empty case
        // depends on that, since its delivery comes from the visitor's end.
        visit(new CCookieVisitor(view), c.cookies);
        // Delivered once, also when the visit found nothing (then the visitor's end delivers).
        ASSERT_TRUE(hosttest::waitUntil([&]() { return delivered.count() > 0; }));
        // The wait stops at the first signal; the short spin gives a second one time to arrive
        // before the count is checked.
        hosttest::spinFor(50);
        ASSERT_EQ(delivered.count(), 1);
        EXPECT_EQ(delivered.at(0).at(0).toString(), QString::fromUtf8(c.expected));
        // The view keeps each delivered pair with its domain, in the string's order.
        QString rebuilt;
        // Joining the kept list must give the same text as the signal, which shows that both hold
        // the same cookies in the same order.
        for (const QCefCookie &cookie : view->visitedCookies()) {
            rebuilt += cookie.name + '=' + cookie.value + "; ";
            EXPECT_FALSE(cookie.domain.isEmpty());
        }
        EXPECT_EQ(rebuilt, QString::fromUtf8(c.expected));
        EXPECT_EQ(sentUserIds(), c.userIds);
    }
}

// The engine may visit on another thread: the view hears about it on its own thread only.
TEST_F(Cookies, VisitFromAnotherThreadReachesTheViewOnTheUiThread)
{
    QThread *uiThread = QThread::currentThread();
    std::vector<QThread *> hookThreads;
    // A direct connection runs the lambda in whichever thread emits the signal, so the recorded
    // thread is the emitting one. A queued connection would report the UI thread in any case.
    QObject::connect(
        view, &PTevCefView::getAllCookie, view,
        [&](const QString &) { hookThreads.push_back(QThread::currentThread()); },
        Qt::DirectConnection);

    CefRefPtr<CCookieVisitor> visitor = new CCookieVisitor(view);
    std::thread engineThread([&]() {
        visit(visitor,
              { { "accountId", "QUJD", kCookieDomain, "/" }, { "b", "2", "x.test", "/" } });
    });
    engineThread.join();
    // Dropped only after the join, so the visitor's last reference ends on this thread and not on
    // the worker.
    visitor = nullptr;
    EXPECT_TRUE(hookThreads.empty()) << "nothing reached the view from the engine thread";

    // Waiting runs the event loop, which is what lets the delivery reach the view.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return hookThreads.size() == 1; }));
    EXPECT_EQ(hookThreads[0], uiThread);
    EXPECT_EQ(sentUserIds(), QStringList{ QStringLiteral("QUJD") });
}

TEST_F(Cookies, DomainsOfTheVisitReachTheViewAndTheWarehouseRuleIsExact)
{
    QSignalSpy delivered(view, SIGNAL(getAllCookie(QString)));
    // The two cookies differ only in their domain, so the view must keep both and not merge them
    // by name.
    visit(new CCookieVisitor(view),
          { { "isLogin", "true", kCookieDomain, "/" }, { "isLogin", "true", "other.localhost", "/" } });
    ASSERT_TRUE(hosttest::waitUntil([&]() { return delivered.count() == 1; }));
    const QList<QCefCookie> cookies = view->visitedCookies();
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].domain, QString(kCookieDomain));
    EXPECT_EQ(cookies[1].domain, QStringLiteral("other.localhost"));

    // With one argument the domain is compared with the configured setting; the two-argument form
    // below supplies the setting itself.
    EXPECT_TRUE(QCefView::isWarehouseCookieDomain(kCookieDomain));
    const struct
    {
        const char *domain;
        const char *setting;
        bool warehouse;
    } rules[] = {
        { ".tev.localhost", ".tev.localhost", true },
        { "app.tev.localhost", ".tev.localhost", false },
        { ".TEV.localhost", ".tev.localhost", false },
        { ".tev.localhost.evil", ".tev.localhost", false },
        { "", "", false },
        { "x.test", "", false },
    };
    // The match is whole and case-sensitive: a subdomain, another letter case or an added suffix
    // fails. An empty setting matches nothing, not even an empty domain.
    for (const auto &r : rules) {
        SCOPED_TRACE(std::string(r.domain) + " / " + r.setting);
        EXPECT_EQ(QCefView::isWarehouseCookieDomain(r.domain, r.setting), r.warehouse);
    }
}

TEST_F(Cookies, RefusedVisitDeliversNothing)
{
    QSignalSpy delivered(view, SIGNAL(getAllCookie(QString)));
    {
        // The inner scope destroys the visitor before the wait. An empty visit would normally
        // deliver an empty string at that moment, so the silence must come from cancel.
        CefRefPtr<CCookieVisitor> visitor = new CCookieVisitor(view);
        visitor->cancel();
    }
    hosttest::spinFor(100);
    EXPECT_EQ(delivered.count(), 0);
}

TEST_F(Cookies, VisitorForAGoneViewDeliversNothing)
{
    // The guarded pointer turns null when the view is deleted, while the visitor was given the
    // view beforehand and has to cope with its loss.
    QPointer<PTevCefView> gone = host->addView(QStringLiteral("about:blank"));
    CefRefPtr<CCookieVisitor> visitor = new CCookieVisitor(gone.data());
    delete gone.data();
    // The helper still expects true for the cookie: a lost view does not end the visit, it only
    // leaves nobody to deliver to.
    visit(visitor, { { "accountId", "QUJD", kCookieDomain, "/" } });
    EXPECT_TRUE(sentUserIds().isEmpty());
}

// Cookies set by pages reach the cookie string; clearCookies deletes every site's cookies.
TEST_F(Cookies, PageCookiesReachTheCookieStringAndClearCookiesDeletesThemAll)
{
    TestHttpReply setting = TestHttpReply::html("<html><title>set</title></html>");
    // The first cookie belongs to the host alone and the second to the whole cookie domain, so the
    // second one qualifies as the account id.
    setting.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("name=value; Path=/")));
    setting.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                     QByteArray("accountId=QUJD; Domain=.tev.localhost; Path=/")));
    server.setReply("/set", setting);
    TestHttpReply later = TestHttpReply::html("<html><title>later</title></html>");
    later.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("z=9; Path=/")));
    server.setReply("/later", later);

    QSignalSpy delivered(view, SIGNAL(getAllCookie(QString)));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    // Starts from an empty store, because cookies left by earlier tests would change the length
    // compared below.
    view->clearCookies();
    view->navigateToUrl(onDomain("/set"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loads.count() > 0; }));

    // The store may take a moment to report what the page set.
    QString cookies;
    // Each round asks again and waits up to 2 seconds for an answer, within 10 seconds overall.
    // The records are cleared per round, so the user ids checked afterwards come from the last
    // visit alone.
    ASSERT_TRUE(hosttest::waitUntil(
        [&]() {
            const int before = delivered.count();
            hosttest::clearRecords();
            view->GetAllCookies();
            if (!hosttest::waitUntil([&]() { return delivered.count() > before; }, 2000))
                return false;
            cookies = delivered.last().at(0).toString();
            return cookies.contains(QLatin1String("name=value; "))
                && cookies.contains(QLatin1String("accountId=QUJD; "));
        },
        10000))
        << cookies.toStdString();
    // The order of the two cookies is left open. Both are known to be present, so a length of 12 +
    // 16 = 28 characters proves that nothing else is in the string.
    EXPECT_EQ(cookies.size(), QStringLiteral("name=value; accountId=QUJD; ").size());
    EXPECT_EQ(sentUserIds(), QStringList{ QStringLiteral("QUJD") });

    // Cleared, then one new cookie: the string holds that one only.
    view->clearCookies();
    // The test gets no signal when the clearing is done, so it gives it a fixed time.
    hosttest::spinFor(300);
    // An empty store still answers, with the empty string.
    const int beforeEmpty = delivered.count();
    view->GetAllCookies();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return delivered.count() > beforeEmpty; }));
    EXPECT_EQ(delivered.last().at(0).toString(), QString());
    EXPECT_TRUE(view->visitedCookies().isEmpty());
    view->navigateToUrl(server.url("/later"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loads.count() > 1; }));
    // Polls as above, but compares the whole string: a leftover from before the clearing would
    // keep it from being exactly "z=9; ".
    ASSERT_TRUE(hosttest::waitUntil(
        [&]() {
            const int before = delivered.count();
            view->GetAllCookies();
            return hosttest::waitUntil([&]() { return delivered.count() > before; }, 2000)
                && delivered.last().at(0).toString() == QLatin1String("z=9; ");
        },
        10000))
        << delivered.last().at(0).toString().toStdString();

    // A new view asks before its browser exists: the visit needs none.
    PTevCefView *fresh = host->addView(QStringLiteral("about:blank"));
    QSignalSpy freshDelivered(fresh, SIGNAL(getAllCookie(QString)));
    fresh->GetAllCookies();
    // The new view receives the cookie set through the other one, so both read the same store.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return freshDelivered.count() == 1; }));
    EXPECT_EQ(freshDelivered.at(0).at(0).toString(), QStringLiteral("z=9; "));
}
