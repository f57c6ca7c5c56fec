// The tab contents manager without pages: the web folder and the offline page it writes, the
// registration as browser context, the tab operations on tabs without a view.
#include "BrowserContentWrapper.h"

#include "FileModes.h"
#include "HalviTestSupport.h"
#include "PBrowserUtil.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BrowserContentWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(data.isValid()); }

    QString webFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation)
            + QStringLiteral("/web");
    }

    QTemporaryDir data;
    tevtest::ScopedEnv dataHome{ "XDG_DATA_HOME", data.path().toUtf8() };
    tevtest::ScopedEnv china{ "TEV_HOSTS_OFFLINECHINA", "cn.example.test" };
    tevtest::ScopedEnv singapore{ "TEV_HOSTS_OFFLINESINGAPORE", "http://127.0.0.1:8123" };
    tevtest::ScopedEnv russia{ "TEV_HOSTS_OFFLINERUSSIA", "" };
    QStackedWidget stack;
};

TEST_F(BrowserContentWrapperTest, WritesTheWebFolderWithTheOfflinePage)
{
    BrowserContentWrapper wrapper(&stack, nullptr);
    EXPECT_EQ(wrapper.offlinePagePath(), webFolder() + QStringLiteral("/native.html"));
    // The images are copied as the resources hold them.
    for (const auto &image : { qMakePair(QStringLiteral("WMS.png"), QStringLiteral("WMS.png")),
                               qMakePair(QStringLiteral("more-varlo.png"), QStringLiteral("more.png")) }) {
        const QString resource = QStringLiteral(":/newImage/resources/") + image.first;
        const QString copy = webFolder() + QLatin1Char('/') + image.second;
        ASSERT_EQ(QFile::exists(copy), QFile::exists(resource)) << image.first.toStdString();
        if (QFile::exists(resource)) {
            EXPECT_EQ(readFile(copy), readFile(resource));
        }
    }

    const QByteArray page = readFile(wrapper.offlinePagePath());
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF")) << "UTF-8 with byte-order mark";
    const QString text = QString::fromUtf8(page);
    EXPECT_TRUE(text.contains(QStringLiteral("<title>Local-Varlo</title>")));
    for (const char *region : { "中国", "新加坡", "俄罗斯" })
        EXPECT_TRUE(text.contains(QStringLiteral("<h3>%1</h3>").arg(QString::fromUtf8(region))))
            << region;
    EXPECT_EQ(text.count(QStringLiteral("Tarsu")), 3);
    EXPECT_EQ(text.count(QStringLiteral("src=\"WMS.png\"")), 3);
    // Links to the configured hosts open new windows; a region without a host has no link.
    EXPECT_TRUE(text.contains(
        QStringLiteral("href=\"https://cn.example.test/portal\" target=\"_blank\"")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("href=\"http://127.0.0.1:8123/console/portal.htm\" target=\"_blank\"")));
    EXPECT_EQ(text.count(QStringLiteral("href=")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("{{")));
    EXPECT_TRUE(text.contains(QStringLiteral(":hover")));
}

// Whatever the umask, the web folder is 0700 and what the program writes into it 0600; a folder
// that an earlier version made 0755 is tightened.
TEST_F(BrowserContentWrapperTest, TheWebFolderAndItsFilesAreTheUsersAlone)
{
    const tevtest::ScopedUmask umask(022);
    {
        BrowserContentWrapper wrapper(&stack, nullptr);
    }
    const QStringList entries = tevtest::entriesUnder(webFolder());
    EXPECT_EQ(entries.size(), 4) << entries.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(tevtest::modesOtherThan(entries, 0700, 0600), "");

    ASSERT_TRUE(QFile::setPermissions(webFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    BrowserContentWrapper again(&stack, nullptr);
    EXPECT_EQ(tevtest::modeOf(webFolder()), 0700);
}

TEST_F(BrowserContentWrapperTest, KeepsTheFilesOfAnEarlierRun)
{
    ASSERT_TRUE(QDir().mkpath(webFolder()));
    const QByteArray earlier = "<html><title>earlier</title></html>";
    {
        QFile file(webFolder() + QStringLiteral("/native.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    {
        QFile file(webFolder() + QStringLiteral("/WMS.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old image");
    }
    tevtest::ScopedEnv changed("TEV_HOSTS_OFFLINECHINA", "changed.example.test");
    BrowserContentWrapper wrapper(&stack, nullptr);
    EXPECT_EQ(readFile(wrapper.offlinePagePath()), earlier);
    EXPECT_EQ(readFile(webFolder() + QStringLiteral("/WMS.png")), QByteArray("old image"));
}

TEST_F(BrowserContentWrapperTest, AnEmptyPageOfAnEarlierRunIsWrittenAgain)
{
    // What a full disk left: the file, without a byte of the page.
    ASSERT_TRUE(QDir().mkpath(webFolder()));
    {
        QFile empty(webFolder() + QStringLiteral("/native.html"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    halvitest::LogCapture log;
    BrowserContentWrapper wrapper(&stack, nullptr);
    const QString text = QString::fromUtf8(readFile(wrapper.offlinePagePath()));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>Local-Varlo</title>")));
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("</html>"))) << "the whole page";
    EXPECT_TRUE(log.messages().filter(QStringLiteral("offline page not written")).isEmpty());
}

// A page that cannot be written leaves no file behind and one Error line naming the page and the
// reason. A file size limit of 0 fails every write as a full disk does; it and a file where the
// folder should be stop root too, permission bits stop only others.
TEST_F(BrowserContentWrapperTest, AnOfflinePageThatCannotBeWrittenIsLoggedOnce)
{
    const struct
    {
        const char *name;
        bool needsNonRoot;
        std::function<void(const QString &appData)> prepare;
        bool fullDisk = false;
    } cases[] = {
        { "the disk is full", false, [](const QString &) {}, true },
        { "web is a file", false,
          [](const QString &appData) {
              QFile blocker(appData + QStringLiteral("/web"));
              ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
          } },
        { "native.html is a folder", false,
          [](const QString &appData) {
              ASSERT_TRUE(QDir().mkpath(appData + QStringLiteral("/web/native.html")));
          } },
        { "web is read-only", true,
          [](const QString &appData) {
              ASSERT_TRUE(QDir().mkpath(appData + QStringLiteral("/web")));
              ASSERT_TRUE(QFile::setPermissions(appData + QStringLiteral("/web"),
                                                QFileDevice::ReadOwner | QFileDevice::ExeOwner));
          } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": permission bits do not stop root\n";
            continue;
        }
        QTemporaryDir caseData;
        tevtest::ScopedEnv caseHome("XDG_DATA_HOME", caseData.path().toUtf8());
        const QString caseAppData = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
        ASSERT_TRUE(QDir().mkpath(caseAppData));
        c.prepare(caseAppData);
        halvitest::LogCapture log;
        struct rlimit before = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fullDisk) {
            const struct rlimit none = { 0, before.rlim_max };
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        }
        BrowserContentWrapper wrapper(&stack, nullptr);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
        const QStringList lines = log.messages().filter(QStringLiteral("offline page not written"));
        ASSERT_EQ(lines.size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.at(0).contains(wrapper.offlinePagePath())) << lines.at(0).toStdString();
        EXPECT_GT(lines.at(0).size(),
                  lines.at(0).indexOf(wrapper.offlinePagePath()) + wrapper.offlinePagePath().size()
                      + 4)
            << "a reason follows the path: " << lines.at(0).toStdString();
        EXPECT_FALSE(QFileInfo(wrapper.offlinePagePath()).isFile());
        const QStringList leftovers = QDir(caseAppData + QStringLiteral("/web"))
                                          .entryList({ QStringLiteral("native.html.*") });
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
        QFile::setPermissions(caseAppData + QStringLiteral("/web"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }
}

TEST_F(BrowserContentWrapperTest, RegistersItselfAndIgnoresTabsWithoutAView)
{
    BrowserContentWrapper first(&stack, nullptr);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), &first);
    BrowserContentWrapper wrapper(&stack, nullptr);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), &wrapper);

    QSignalSpy states(&wrapper, SIGNAL(onNavigationState(bool,bool)));
    QSignalSpy tabs(&wrapper, SIGNAL(onNewTab(QString,QString)));
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::PageTab, QString());
    for (PBrowserTabItemX *t : { static_cast<PBrowserTabItemX *>(nullptr), &tab }) {
        wrapper.active(t);
        wrapper.back(t);
        wrapper.forward(t);
        wrapper.refresh(t);
        wrapper.closePage(t);
        wrapper.zoomPage(t, 1.5);
        wrapper.clearCookies(t);
        wrapper.sendToWeb(t, QStringLiteral("x"));
    }
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(wrapper.add(nullptr), nullptr);
    wrapper.home(nullptr);
    EXPECT_EQ(wrapper.homeView(), nullptr);

    // A pop-up request through the registry becomes a new-tab request.
    QMetaObject::invokeMethod(PBrowserUtil::instance()->getCurrentBrowserContext(), "onBeforePopup",
                              Q_ARG(QString, QStringLiteral("http://x.test/a")),
                              Q_ARG(QString, QStringLiteral("frame")));
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.at(0).at(0).toString(), QStringLiteral("http://x.test/a"));
    EXPECT_EQ(tabs.at(0).at(1).toString(), QStringLiteral("frame"));
}

// The content view dialog takes its page stack with it while the manager is deleted later:
// without the stack every tab operation is a no-op and new tabs get no view.
TEST_F(BrowserContentWrapperTest, TabOperationsAfterThePageStackIsGone)
{
    auto *ownStack = new QStackedWidget();
    ownStack->addWidget(new QWidget());
    BrowserContentWrapper wrapper(ownStack, nullptr);
    delete ownStack;

    QSignalSpy states(&wrapper, SIGNAL(onNavigationState(bool,bool)));
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::PageTab, QString());
    PBrowserTabItemX homeTab(nullptr, PBrowserTabItemX::HomeTab, QStringLiteral("http://x.test/"));
    EXPECT_EQ(wrapper.add(&tab), nullptr);
    wrapper.home(&homeTab);
    EXPECT_EQ(wrapper.homeView(), nullptr);
    wrapper.active(&tab);
    wrapper.back(&tab);
    wrapper.forward(&tab);
    wrapper.refresh(&tab);
    wrapper.zoomPage(&tab, 1.5);
    wrapper.clearCookies(&tab);
    wrapper.sendToWeb(&tab, QStringLiteral("x"));
    wrapper.onCefAddressChanged(QStringLiteral("http://x.test/a"));
    wrapper.closePage(&tab);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(wrapper.viewOf(&tab), nullptr);
}

} // namespace

namespace {

// Cookie strings handed in directly (no page view sent them) carry no domains: they never sign
// anybody in, whatever they hold; the pipe message carries them unchanged.
TEST_F(BrowserContentWrapperTest, CookieStringsWithoutAViewSignNobodyIn)
{
    BrowserContentWrapper wrapper(&stack, nullptr);
    QSignalSpy login(&wrapper, SIGNAL(onWmsLoginChanged(bool)));
    QSignalSpy pipe(&wrapper, SIGNAL(requestSendMsgToTev(QString)));

    wrapper.onGetAllCookie(QString());
    ASSERT_EQ(login.count(), 1);
    EXPECT_FALSE(login.at(0).at(0).toBool());
    EXPECT_EQ(pipe.count(), 0) << "no pipe message for an empty cookie string";

    wrapper.onGetAllCookie(QStringLiteral("isLogin=true; accountId=dTE=; "));
    ASSERT_EQ(login.count(), 2);
    EXPECT_FALSE(login.at(1).at(0).toBool());
    ASSERT_EQ(pipe.count(), 1);
    EXPECT_EQ(pipe.at(0).at(0).toString(),
              QStringLiteral(R"({"data":{"module":"login","params":"isLogin=true; accountId=dTE=; ","toDo":"cookie"},"type":1})"));

    EXPECT_EQ(wrapper.decodeUserIdFromCookie(QStringLiteral("accountId=dTE=; ")), QStringLiteral("u1"));
}

} // namespace

namespace {

// The page stack also holds the form's plain pages: an address change while one of them is
// current reads no cookies and touches nothing.
TEST_F(BrowserContentWrapperTest, AddressChangesWhileAPlainPageIsCurrent)
{
    auto *plain = new QWidget();
    stack.addWidget(plain);
    stack.setCurrentWidget(plain);
    BrowserContentWrapper wrapper(&stack, nullptr);
    QSignalSpy login(&wrapper, SIGNAL(onWmsLoginChanged(bool)));
    wrapper.onCefAddressChanged(QStringLiteral("http://x.test/"));
    wrapper.onCefTitleChanged(QStringLiteral("chrome-error://chromewebdata/"));
    wrapper.onCefLoadEnd(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(login.count(), 0);
    EXPECT_EQ(stack.currentWidget(), plain);
}

} // namespace
