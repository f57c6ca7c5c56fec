// A page's alert, confirm, prompt and leave question: the engine's own dialogs, on the screen
// with their texts and buttons, answered with the mouse and the keyboard, the answer back in the
// page; the close protocol with a page that asks before it is left.

#include "EngineTestSupport.h"
#include "PageDialogs.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace enginetest;
using tevtest::PageDialog;
using tevtest::TestHttpReply;

namespace {

const char kLeaveTitle[] = "Are you sure you want to leave this page?";
const char kLeaveText[] = "Changes that you made may not be saved.";

class EngineJavaScriptDialogs : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        server.setReply("/page", TestHttpReply::html("<html><body>stock</body></html>"));
        // Asks before it is left; a click shows the page as used, which the engine asks for.
        server.setReply(
            "/form",
            TestHttpReply::html(
                "<html><body>form<script>"
                "onbeforeunload = function(e) { e.preventDefault(); e.returnValue = ''; };"
                "onclick = function() { document.title = 'clicked'; };"
                "</script></body></html>"));
    }

    // The page dialog once it has shown its parts on the screen; its picture saved as `name`.
    PageDialog drawnDialog(const QString &name)
    {
        PageDialog dialog;
        if (!waitFor([&] { return (dialog = PageDialog::shown()).isOpen(); })) {
            ADD_FAILURE() << "no dialog opened";
            return dialog;
        }
        EXPECT_TRUE(waitFor([&] { return dialog.drawnOnScreen(); }, 10000))
            << "its text and buttons are not on the screen";
        tevtest::savePicture(dialog.picture(), name);
        return dialog;
    }

    // A page of this test that the user has clicked in.
    CefRefPtr<CefBrowser> usedForm()
    {
        CefRefPtr<CefBrowser> b = loaded("/form");
        if (!b)
            return nullptr;
        QWindow *window = tevcef::windowOf(b);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        client->titles.clear();
        EXPECT_TRUE(tevtest::clickIntoPage(
            window, [&] { return client->titles.contains(QStringLiteral("clicked")); }));
        return b;
    }

    bool noDialogOpen()
    {
        return waitFor([] { return !PageDialog::shown().isOpen(); });
    }
};

struct DialogCase
{
    const char *name;
    const char *call; // the page's call; the page shows what it returned in its title
    const char *title; // the dialog's title, before " - <page address>"
    const char *message;
    QStringList buttons;
    const char *typed; // typed into the prompt's field first, or null
    const char *press;
    const char *answer;
};

TEST_F(EngineJavaScriptDialogs, EachDialogShowsAndItsAnswerReachesThePage)
{
    const QStringList ok{ "OK" };
    const QStringList okCancel{ "OK", "Cancel" };
    const DialogCase cases[] = {
        { "alert", "alert('Save failed')", "Javascript Alert", "Save failed", ok, nullptr, "OK",
          "undefined" },
        { "confirm-ok", "confirm('Delete pallet 7?')", "Javascript Confirm", "Delete pallet 7?",
          okCancel, nullptr, "OK", "true" },
        { "confirm-cancel", "confirm('Delete pallet 7?')", "Javascript Confirm", "Delete pallet 7?",
          okCancel, nullptr, "Cancel", "false" },
        { "prompt-typed", "prompt('Pallet number?', '')", "Javascript Prompt", "Pallet number?",
          okCancel, "b-17 x", "OK", "b-17 x" },
        { "prompt-default", "prompt('Quantity?', '12')", "Javascript Prompt", "Quantity?", okCancel,
          nullptr, "OK", "12" },
        { "prompt-cancel", "prompt('Quantity?', '12')", "Javascript Prompt", "Quantity?", okCancel,
          "5", "Cancel", "null" },
    };
    CefRefPtr<CefBrowser> b = loaded("/page");
    ASSERT_TRUE(b);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tevcef::windowOf(b)));
    for (const DialogCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString answer = QStringLiteral("%1: %2").arg(c.name, c.answer);
        run(b, QStringLiteral("document.title = '%1: ' + %2").arg(c.name, c.call));
        PageDialog dialog = drawnDialog(QStringLiteral("PageDialog-") + c.name);
        ASSERT_TRUE(dialog.isOpen());
        EXPECT_EQ(dialog.title(),
                  QStringLiteral("%1 - %2").arg(QLatin1String(c.title), server.url("/page")));
        EXPECT_EQ(dialog.message(), QLatin1String(c.message));
        EXPECT_EQ(dialog.buttons(), c.buttons);
        EXPECT_FALSE(client->titles.contains(answer)) << "the page waits for the answer";
        if (c.typed) {
            EXPECT_TRUE(dialog.type(QLatin1String(c.typed)));
        }
        ASSERT_TRUE(dialog.click(QLatin1String(c.press)));
        EXPECT_TRUE(waitFor([&] { return client->titles.contains(answer); }))
            << "the page got: " << client->titles.join(" / ").toStdString();
        EXPECT_TRUE(noDialogOpen());
    }
}

// The page asks before it is left once the user has used it: staying keeps the browser, leaving
// goes on with the close protocol; a page nobody used is left without asking.
TEST_F(EngineJavaScriptDialogs, ALeaveQuestionDecidesTheClose)
{
    CefRefPtr<CefBrowser> b = usedForm();
    ASSERT_TRUE(b);
    const int id = b->GetIdentifier();
    client->events.clear();
    b->GetHost()->CloseBrowser(false);
    PageDialog question = drawnDialog(QStringLiteral("PageDialog-leave"));
    ASSERT_TRUE(question.isOpen());
    EXPECT_EQ(question.title(), QLatin1String(kLeaveTitle));
    EXPECT_EQ(question.message(), QLatin1String(kLeaveText));
    EXPECT_EQ(question.buttons(), QStringList({ "OK", "Cancel" }));
    EXPECT_TRUE(client->events.isEmpty()) << "nothing closes before the user answers";

    ASSERT_TRUE(question.click(QStringLiteral("Cancel")));
    EXPECT_TRUE(noDialogOpen());
    EXPECT_EQ(evaluate(b, "'still here'"), QStringLiteral("still here"));
    EXPECT_FALSE(client->isClosed(b));
    EXPECT_FALSE(client->events.contains(QStringLiteral("doClose:%1").arg(id)))
        << "staying on the page cancels the close";

    // The user closes the view's window: asked again, and leaving ends the browser.
    tevcef::windowOf(b)->close();
    question = drawnDialog(QStringLiteral("PageDialog-leave-again"));
    ASSERT_TRUE(question.isOpen());
    EXPECT_EQ(question.title(), QLatin1String(kLeaveTitle));
    ASSERT_TRUE(question.click(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
    EXPECT_EQ(client->events.filter(QRegularExpression("^(doClose|beforeClose):")),
              QStringList({ QStringLiteral("doClose:%1").arg(id),
                            QStringLiteral("beforeClose:%1").arg(id) }));
    EXPECT_TRUE(noDialogOpen());

    // Not used: no question, the close goes through.
    CefRefPtr<CefBrowser> untouched = loaded("/form");
    ASSERT_TRUE(untouched);
    bool asked = false;
    untouched->GetHost()->CloseBrowser(false);
    EXPECT_TRUE(waitFor([&] {
        asked = asked || PageDialog::shown().isOpen();
        return client->isClosed(untouched);
    }));
    EXPECT_FALSE(asked);
}

// A browser that ends while one of its dialogs is open takes the dialog along, and the close
// needs no answer.
TEST_F(EngineJavaScriptDialogs, ADialogGoesWithItsBrowser)
{
    struct Case
    {
        const char *name;
        const char *call; // null: the leave question of a normal close
    };
    for (const Case c :
         { Case{ "alert", "alert('Scale offline')" }, Case{ "prompt", "prompt('Weight?', '')" },
           Case{ "leave question", nullptr } }) {
        SCOPED_TRACE(c.name);
        CefRefPtr<CefBrowser> b = usedForm();
        ASSERT_TRUE(b);
        if (c.call)
            run(b, QLatin1String(c.call));
        else
            b->GetHost()->CloseBrowser(false);
        ASSERT_TRUE(waitFor([] { return PageDialog::shown().isOpen(); }));
        b->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
        EXPECT_TRUE(noDialogOpen());
    }
}

} // namespace
