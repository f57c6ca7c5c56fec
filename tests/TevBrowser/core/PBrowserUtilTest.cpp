/*
 * Checks the process-wide registry that holds the current browser context. The two helper classes
 * play its two users: a host looks up the context in its constructor and connects its pop-up
 * signal to it, so a context has to be registered before the host is built. The tests share one
 * registry, which the fixture empties after each of them.
 */
#include "PBrowserUtil.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A browser context: records the pop-ups it receives.
class PopupReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList popups;
public slots:
    void onBeforePopup(QString url, QString frameName) { popups << url + " " + frameName; }
};

// A pop-up host: connects its signal to whatever context the registry holds at construction.
class PopupHost : public QObject
{
    Q_OBJECT
public:
    PopupHost()
    {
        // The string form of connect is needed because the context is known here just as a
        // QObject; its slot is looked up by signature at run time.
        if (QObject *context = PBrowserUtil::instance()->getCurrentBrowserContext())
            connect(this, SIGNAL(beforePopup(QString, QString)), context,
                    SLOT(onBeforePopup(QString, QString)));
    }
signals:
    void beforePopup(QString url, QString frameName);
};

class PBrowserUtilTest : public ::testing::Test
{
protected:
    void TearDown() override { PBrowserUtil::instance()->setCurrentBrowserContext(nullptr); }
};

} // namespace

TEST_F(PBrowserUtilTest, OneRegistryThatStartsEmptyAndKeepsTheSwitchOff)
{
    EXPECT_EQ(PBrowserUtil::instance(), PBrowserUtil::instance());
    EXPECT_EQ(PBrowserUtil::instance()->parent(), nullptr);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(PBrowserUtil::isNewBrowser());
}

TEST_F(PBrowserUtilTest, HostsKeepTheContextTheyFoundAndTheLastRegistrationWins)
{
    PopupReceiver first, second;
    PBrowserUtil::instance()->setCurrentBrowserContext(&first);
    PopupHost early;
    PBrowserUtil::instance()->setCurrentBrowserContext(&second);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), &second);
    PopupHost late;
    // The early host was connected to the first receiver when it was built, and registering the
    // second one does not move that connection.
    emit early.beforePopup("http://a.test/", "a");
    emit late.beforePopup("http://b.test/", "b");
    EXPECT_EQ(first.popups, QStringList({ "http://a.test/ a" }));
    EXPECT_EQ(second.popups, QStringList({ "http://b.test/ b" }));
}

TEST_F(PBrowserUtilTest, DestroyedContextReadsAsEmpty)
{
    auto context = std::make_unique<PopupReceiver>();
    PBrowserUtil::instance()->setCurrentBrowserContext(context.get());
    // The registry must notice the destruction by itself, as nobody clears it here.
    context.reset();
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), nullptr);
    PopupHost host; // finds nothing to connect to, and works otherwise
    emit host.beforePopup("http://c.test/", "c");
}

#include "PBrowserUtilTest.moc"
