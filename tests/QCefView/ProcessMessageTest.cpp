/*
 * Sends messages from a view to the echoing renderer and checks what comes back through
 * webMsgReceived and what was logged on the way. The fixture loads one page from a local server,
 * then attaches its message spy and empties the captured records, so exact counts in its tests
 * cover only their own sends. A test sends first and then waits for the echo, which arrives while
 * the event loop runs. The last test does without the fixture, as it has to send before the
 * browser exists and again after it has closed.
 */
#include "CCefManager.h"
#include "HostTestSupport.h"
#include "TestHttpServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using hosttest::HostWindow;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

// The renderer of these tests (EchoRenderer) answers each message with page messages.
namespace {

class ProcessMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An engine still stopping after an earlier test has to be gone before this test opens its
        // window.
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        server.setReply("/page", TestHttpReply::html("<html><title>page</title></html>"));
        host.reset(new HostWindow());
        view = host->addView(server.url("/page"));
        QSignalSpy loads(view, SIGNAL(loadEnd(int)));
        ASSERT_TRUE(hosttest::waitUntil([&]() { return loads.count() > 0; }));
        // Attached only after the load has ended, so index 0 is the first message that arrives
        // once the page is up.
        messages.reset(new QSignalSpy(
            view, SIGNAL(webMsgReceived(PTevCefView *, QString, QString, QString, QString))));
        hosttest::clearRecords();
    }
    void TearDown() override
    {
        messages.reset();
        host.reset();
        EXPECT_TRUE(hosttest::waitForEngineStop());
    }

    // Waits for the next page message; its module, toDo and params.
    QStringList nextMessage()
    {
        // Only messages after this point count: with 1 already recorded, it waits for a second and
        // returns the one at index 1. On a timeout the list is empty, so a caller's comparison
        // fails instead of reading out of range.
        const int before = messages->count();
        if (!hosttest::waitUntil([&]() { return messages->count() > before; }))
            return {};
        const QList<QVariant> args = messages->at(before);
        // These checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(args.at(0).value<PTevCefView *>(), view);
        EXPECT_EQ(args.at(1).toString(), server.url("/page")) << "the main frame's address";
        return { args.at(2).toString(), args.at(3).toString(), args.at(4).toString() };
    }

    TestHttpServer server;
    std::unique_ptr<HostWindow> host;
    PTevCefView *view = nullptr;
    std::unique_ptr<QSignalSpy> messages;
};

} // namespace

TEST_F(ProcessMessages, NamedMessageArrivesAsNameAndData)
{
    view->sendToWeb(QStringLiteral("UserId"), QStringLiteral("MTIzNA=="));
    EXPECT_EQ(nextMessage(),
              (QStringList{ QStringLiteral("echo:UserId:2"), QStringLiteral("UserId"),
                            QStringLiteral("MTIzNA==") }));
    EXPECT_EQ(
        hosttest::recordsContaining(QStringLiteral("Send message back to web:MTIzNA==")).size(), 1);
    EXPECT_EQ(hosttest::recordsContaining(QStringLiteral(" sendToWeb UserId")).size(), 1);
}

TEST_F(ProcessMessages, PageReplyIsSentUnchangedAsCallbackFunc)
{
    const struct
    {
        const char *reply;
        const char *excerpt; // what the log shows of it
    } cases[] = {
        { "{\"module\":\"config\",\"toDo\":\"getBaseInfo\",\"params\":\"x\"}",
          "toDo\":\"getBaseInfo\"," },
        { "no marker in this reply text at all", "no marker in this r" },
        { "short", "short" },
        { "%1 and %2 stay", "%1 and %2 stay" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        hosttest::clearRecords();
        view->sendToWeb(QString::fromUtf8(c.reply));
        EXPECT_EQ(nextMessage(),
                  (QStringList{ QStringLiteral("echo:CallbackFunc:2"),
                                QStringLiteral("CallbackFunc"), QString::fromUtf8(c.reply) }));
        const QStringList logged
            = hosttest::recordsContaining(QStringLiteral("Send message back to web:"));
        ASSERT_EQ(logged.size(), 1);
        // endsWith proves that the record stops after the excerpt; contains would also accept the
        // full reply.
        EXPECT_TRUE(logged[0].endsWith(QStringLiteral("Send message back to web:")
                                       + QString::fromUtf8(c.excerpt)))
            << logged[0].toStdString();
    }
}

// Every message from the renderer is logged; only "sendMessage" reaches the view.
TEST_F(ProcessMessages, OnlyPageMessagesReachTheView)
{
    view->sendToWeb(QStringLiteral("probe"), QStringLiteral("x"));
    ASSERT_EQ(nextMessage().value(0), QStringLiteral("echo:probe:2"));
    EXPECT_EQ(messages->count(), 1) << "\"SendMessage\" is not a page message";
    // This record shows that SendMessage did arrive and was kept from the view. The two names
    // differ only in the case of one letter, so each count of 1 needs a case-sensitive search.
    EXPECT_EQ(hosttest::recordsContaining(QStringLiteral("Received message:SendMessage")).size(),
              1);
    EXPECT_EQ(hosttest::recordsContaining(QStringLiteral("Received message:sendMessage")).size(),
              1);
}

TEST_F(ProcessMessages, AccountCookieSendsTheUserIdToTheRenderer)
{
    TestHttpReply setting = TestHttpReply::html("<html><title>set</title></html>");
    setting.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                     QByteArray("accountId=NDI=; Domain=.tev.localhost; Path=/")));
    server.setReply("/set", setting);
    view->clearCookies();
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    view->navigateToUrl(QStringLiteral("http://app.tev.localhost:%1/set").arg(server.port()));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loads.count() > 0; }));

    QSignalSpy cookies(view, SIGNAL(getAllCookie(QString)));
    // The store may not have the cookie at the first read, so it is read again after each second
    // without a message, for about 10 seconds.
    ASSERT_TRUE(hosttest::waitUntil(
        [&]() {
            view->GetAllCookies();
            return hosttest::waitUntil([&]() { return !messages->isEmpty(); }, 1000);
        },
        10000));
    // Not taken through nextMessage, which expects the address of /page, while this page is /set.
    const QList<QVariant> args = messages->at(0);
    EXPECT_EQ(args.at(2).toString(), QStringLiteral("echo:UserId:2"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("NDI="));
    EXPECT_TRUE(hosttest::waitUntil([&]() { return !cookies.isEmpty(); }));
    EXPECT_TRUE(cookies.last().at(0).toString().contains(QLatin1String("accountId=NDI=; ")));
}

// Without a browser (not yet created, or closed) nothing is sent and nothing breaks.
TEST(ProcessMessagesWithoutBrowser, SendToWebDoesNothing)
{
    ASSERT_TRUE(hosttest::waitForEngineStop());
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setReply("/page", TestHttpReply::html("<html><title>page</title></html>"));
    HostWindow host;
    PTevCefView *view = host.addView(server.url("/page"));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    QSignalSpy echoes(view,
                      SIGNAL(webMsgReceived(PTevCefView *, QString, QString, QString, QString)));
    CefRefPtr<QCefViewBrowserHandler> handler = hosttest::handlerOf(view);
    ASSERT_FALSE(handler->GetBrowser());
    view->sendToWeb(QStringLiteral("reply"));
    view->sendToWeb(QStringLiteral("UserId"), QStringLiteral("x"));

    // Those were dropped, not kept for the browser: its renderer echoes only a later message.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loads.count() > 0; }));
    view->sendToWeb(QStringLiteral("later"), QStringLiteral("y"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return echoes.count() > 0; }));
    // Leaves time for an echo of the two dropped messages to turn up; without it the count of 1
    // could pass too early.
    hosttest::spinFor(300);
    ASSERT_EQ(echoes.count(), 1);
    EXPECT_EQ(echoes.at(0).at(2).toString(), QStringLiteral("echo:later:2"));

    // The engine stopping under the view closes its browser.
    CCefManager::getInstance()->releaseCef();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return !handler->GetBrowser(); }));
    hosttest::clearRecords();
    view->sendToWeb(QStringLiteral("reply"));
    view->sendToWeb(QStringLiteral("UserId"), QStringLiteral("x"));
    // The record is written even without a browser, so it shows that the call ran, not that
    // anything was sent.
    EXPECT_EQ(hosttest::recordsContaining(QStringLiteral(" sendToWeb UserId")).size(), 1);
    delete view;
}
