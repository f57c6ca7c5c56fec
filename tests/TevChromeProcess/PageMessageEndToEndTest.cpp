// Page messages through a real renderer: only arrays of exactly three entries reach the browser
// side, with their entries converted by kind.

#include "BridgeEndToEndSupport.h"

#include <gtest/gtest.h>

using namespace bridgetest;

namespace {

// The page makes nine calls: the first five break a rule (two entries, four entries, no array, no
// second argument, a number as name) and the last four are valid. As the bad ones come first, a
// wrongly sent one would shift the entries checked below.
TEST(PageMessageEndToEnd, OnlyThreeEntryArraysAreSent)
{
    tevtest::TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler(
        [](const tevtest::TestHttpRequest &) { return tevtest::TestHttpReply::text(200, "ok"); });
    server.setReply(
        "/page.html",
        tevtest::TestHttpReply::html(page(
            "bridgeTest.sendMessage('m', ['two', 'entries']);"
            "bridgeTest.sendMessage('m', ['a', 'b', 'c', 'four']);"
            "bridgeTest.sendMessage('m', 'not an array');"
            "bridgeTest.sendMessage('m');"
            "bridgeTest.sendMessage(5, ['x', 'y', 'z']);"
            "report('valid', typeof bridgeTest.sendMessage('m', ['module1', 'toDo1', 'params1']));"
            "bridgeTest.sendMessage('m', ['mixed', 5, [1, ['x']]]);"
            "bridgeTest.sendMessage('m', ['objects', {a: 1}, undefined]);"
            "bridgeTest.sendMessage('m', ['numbers', 2.5, true]);"
            "report('callback', typeof bridgeTest.setMessageCallback('cb', function() { return "
            "true; }));")));

    CefRefPtr<TestClient> client = openBrowser(server.url("/page.html"));
    // "callback" is reported by the last statement, so all calls have been made by now. The
    // messages take another route than the reports and need their own wait.
    ASSERT_TRUE(waitForReport(server, "callback"));
    EXPECT_EQ(reported(server, "valid"), QString("undefined"));
    spinUntil([&] { return client->messages.size() >= 4; }, 10000);
    // The condition never holds, so this runs for the full 300 ms and lets a fifth message show
    // up.
    spinUntil([] { return false; }, 300); // nothing else may follow

    // Stops the test here if the count is wrong, because the fixed indexes below would run past
    // the end.
    ASSERT_EQ(client->messages.size(), 4u);
    for (const ReceivedMessage &m : client->messages)
        EXPECT_EQ(m.name, QString("sendMessage"));
    // Only the three array entries arrive; the page's own name 'm' is not among them.
    EXPECT_EQ(client->messages[0].strings, (QStringList{ "module1", "toDo1", "params1" }));
    // The whole number 5 arrives as an integer and the nested array as a list.
    EXPECT_EQ(client->messages[1].types,
              (std::vector<CefValueType>{ VTYPE_STRING, VTYPE_INT, VTYPE_LIST }));
    // An object and undefined both become null, so the entry count stays three.
    EXPECT_EQ(client->messages[2].types,
              (std::vector<CefValueType>{ VTYPE_STRING, VTYPE_NULL, VTYPE_NULL }));
    EXPECT_EQ(client->messages[3].types,
              (std::vector<CefValueType>{ VTYPE_STRING, VTYPE_DOUBLE, VTYPE_BOOL }));

    // A reply for the page: no callback can run across processes, so it ends quietly.
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("CallbackFunc");
    reply->GetArgumentList()->SetString(0, "CallbackFunc");
    reply->GetArgumentList()->SetString(1, "{\"toDo\":\"x\"}");
    // Success here means only that the message was sent. The second page then shows that the
    // bridge still answers after it.
    EXPECT_TRUE(client->browser->SendProcessMessage(PID_RENDERER, reply));
    server.setReply("/page2.html",
                    tevtest::TestHttpReply::html(
                        page("report('after', JSON.stringify(varloWmsApi.getUserId()));")));
    client->browser->GetMainFrame()->LoadURL(CefString(server.url("/page2.html")));
    ASSERT_TRUE(waitForReport(server, "after"));
    // No user id was sent in this test, so the answer is the JSON form of an empty string.
    EXPECT_EQ(reported(server, "after"), QString("\"\""));
    closeBrowser(client);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the engine starts, since the renderer inherits the environment.
    qputenv("TEV_SERVERS_VARLOHOSTONLINE", "");
    return runEngineTests(argc, argv, QStringLiteral(TEV_TEST_RENDERER));
}
