/*
 * Checks how the assistant page's address is built from the environment, which addresses count as
 * sign-in pages, and how the sign-in box behaves. The address tests put the base addresses into
 * environment variables and choose the environment with setEnv before they read url(). The box
 * tests call code that blocks in a modal box, so a BoxCloser has to be running beforehand: its
 * timer fires inside the box's own event loop, records what is shown and clicks Ok, which lets the
 * blocked call return.
 */
#include "PHalviPage.h"
#include "HalviTestSupport.h"
#include "PEnvUtil.h"
#include "ScopedEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tevtest::ScopedEnv;

TEST(HalviPageTest, AddressPerEnvironment)
{
    halvitest::ScopedServerEnv serverEnv("online");
    ScopedEnv prod("TEV_ASSISTANT_PRODUCTIONBASE", "assistant.example.test");
    ScopedEnv pre("TEV_ASSISTANT_PREBASE", "http://127.0.0.1:8123");

    const struct
    {
        const char *env;
        const char *url;
    } cases[] = {
        { "online",
          "https://assistant.example.test/smartSecretary?channel=1000000239&ce=warehouse" },
        { "pre", "http://127.0.0.1:8123/smartSecretary?env=pre&channel=1000000239&ce=warehouse" },
        { "daily", "http://127.0.0.1:8123/smartSecretary?env=pre&channel=1000000239&ce=warehouse" },
    };
    for (const auto &c : cases) {
        PEnvUtil::setEnv(QString::fromLatin1(c.env));
        EXPECT_EQ(PHalviPage::url(), QString::fromLatin1(c.url)) << c.env;
    }
}

// Only the base of the current environment counts: online has an empty one and gives no address
// although the pre base is set.
TEST(HalviPageTest, UnconfiguredBaseGivesNoAddress)
{
    halvitest::ScopedServerEnv serverEnv("online");
    ScopedEnv prod("TEV_ASSISTANT_PRODUCTIONBASE", "");
    ScopedEnv pre("TEV_ASSISTANT_PREBASE", "pre.example.test");
    PEnvUtil::setEnv(QStringLiteral("online"));
    EXPECT_TRUE(PHalviPage::url().isEmpty());
    PEnvUtil::setEnv(QStringLiteral("pre"));
    EXPECT_FALSE(PHalviPage::url().isEmpty());
}

// The word "login" in lower case counts anywhere in the address, in the path, the query or inside
// a longer word; other capitalisation does not.
TEST(HalviPageTest, SignInAddresses)
{
    const struct
    {
        const char *url;
        bool signIn;
    } cases[] = {
        { "https://sso.example.test/login", true },
        { "https://sso.example.test/page?next=login", true },
        { "https://sso.example.test/userlogin.htm", true },
        { "https://sso.example.test/Login", false },
        { "https://sso.example.test/LOGIN?x=1", false },
        { "https://assistant.example.test/smartSecretary?channel=1", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PHalviPage::isSignInAddress(QString::fromLatin1(c.url)), c.signIn) << c.url;
}

// Closes every sign-in box that opens, counting them; `whileOpen` runs while the first is open.
class BoxCloser : public QObject
{
public:
    explicit BoxCloser(std::function<void()> whileOpen = {}) : m_whileOpen(std::move(whileOpen))
    {
        // Polls repeatedly because one closer may have to deal with several boxes, each opening at
        // a time it cannot know.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    int boxes() const { return m_boxes; }
    QString lastTitle, lastText;
    QWidget *lastParent = nullptr;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Clicking hides the box at once, so each box is counted once.
        ++m_boxes;
        lastTitle = box->windowTitle();
        lastText = box->text();
        lastParent = box->parentWidget();
        if (m_whileOpen) {
            // The callback is moved out and cleared before it runs, so a poll during the call or
            // for a later box cannot run it again.
            auto call = std::move(m_whileOpen);
            m_whileOpen = nullptr;
            call();
        }
        // The click comes last because it ends the box's event loop; the box is not touched
        // afterwards.
        box->button(QMessageBox::Ok)->click();
    }

    QTimer m_timer;
    std::function<void()> m_whileOpen;
    int m_boxes = 0;
};

TEST(HalviPageTest, SignInCheckHidesAndAsks)
{
    const struct
    {
        const char *url;
        bool hideParent;
        bool box;
    } cases[] = {
        { "https://sso.example.test/login?from=halvi", false, true },
        { "https://sso.example.test/cas?service=login", true, true },
        { "https://sso.example.test/Login", true, false },
    };
    for (const auto &c : cases) {
        QWidget parent;
        parent.show();
        // Qt::Window makes this a top-level window despite its parent, so the two can be hidden
        // independently.
        QWidget window(&parent, Qt::Window);
        window.show();
        BoxCloser closer;
        PHalviPage::checkSignIn(&window, QString::fromLatin1(c.url), c.hideParent);
        EXPECT_EQ(closer.boxes(), c.box ? 1 : 0) << c.url;
        EXPECT_EQ(window.isVisible(), !c.box) << c.url;
        // The parent is hidden only if a box was due and hiding was asked for; the third case asks
        // for it but has no sign-in address, so both windows stay.
        EXPECT_EQ(parent.isVisible(), !(c.box && c.hideParent)) << c.url;
        if (c.box) {
            EXPECT_EQ(closer.lastTitle, QStringLiteral("Halvi"));
            EXPECT_EQ(closer.lastText, QStringLiteral("请先登录Tarsu！"));
            EXPECT_EQ(closer.lastParent, &window);
        }
    }
}

TEST(HalviPageTest, OneBoxAtATime)
{
    QWidget window;
    // Starts as true, so the check below also fails if the callback never ran.
    bool second = true;
    BoxCloser closer([&] { second = PHalviPage::askToSignIn(&window); });
    EXPECT_TRUE(PHalviPage::askToSignIn(&window));
    EXPECT_FALSE(second);
    EXPECT_EQ(closer.boxes(), 1);
    // Once closed, the next request gets its box again.
    EXPECT_TRUE(PHalviPage::askToSignIn(&window));
    EXPECT_EQ(closer.boxes(), 2);
}

} // namespace
