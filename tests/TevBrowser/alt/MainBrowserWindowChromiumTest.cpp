// The older main window: form, sizing, window states with their usage
// records, the contents widget following the window, pop-ups, the more-tools menu, tabs, the
// status lights on the real toolbar, sign-in from the warehouse domain's cookies, page messages,
// the configuration answer and the quit path.
#include "MainBrowser.h"

#include "AltTestEnv.h"
#include "MainBrowserContent.h"
#include "MainBrowserTestSupport.h"
#include "PBrowserUtil.h"
#include "PInstallSites.h"
#include "PKruLogger.h"
#include "PMoreToolsWindow.h"
#include "PPopupGeometry.h"
#include "PFavoritesWindow.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PScannerBreathLight.h"
#include "PTevCefView.h"
#include "log_producer_binding.h"

#include "../../Common/LogCapture.h"
#include "../status/BreathlightTranslator.h"
#include "DebugCapture.h"
#include "EventWait.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace olderwindowtest;
using tevtest::ScopedEnv;
using tevtest::spinFor;
using tevtest::waitUntil;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, which these macros open when Qt is built inside one. Without it a failed comparison
// would print a QString as a container of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The fixture sets this as the configured cookie domain and cookie() uses it by default, so a test
// cookie belongs to the warehouse domain unless another domain is passed.
const char kCookieDomain[] = ".tev.localhost";

QCefCookie cookie(const char *name, const QString &value, const char *domain = kCookieDomain)
{
    return { QLatin1String(name), value, QLatin1String(domain) };
}

// Builds the cookie string that goes with a cookie list, with a separator after the last one too:
// a=1 and b=2 give "a=1; b=2; ". An empty list gives an empty string.
QString cookieText(const QList<QCefCookie> &cookies)
{
    QString text;
    for (const QCefCookie &c : cookies)
        text += c.name + QLatin1Char('=') + c.value + QLatin1String("; ");
    return text;
}

// Encodes an id the way the accountId cookie carries it: "owner" becomes "b3duZXI=", which the
// contents widget decodes again at sign-in.
QString b64(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

// The form's widgets, found by their object names.
struct Form
{
    // Leaves all pointers null, for the time before the fixture's build() assigns a filled Form.
    Form() = default;
    // The search goes through all levels below the window and needs both name and type to match; a
    // widget that is not found leaves a null pointer. The widgets stay owned by the window, so a
    // Form must not be used after its window is gone.
    explicit Form(QWidget *w)
    {
        BrowserOpContainer = w->findChild<QWidget *>(QStringLiteral("BrowserOpContainer"));
        favorites = w->findChild<QWidget *>(QStringLiteral("favorites"));
        moreinfo = w->findChild<QWidget *>(QStringLiteral("moreinfo"));
        tabHeaderDocker = w->findChild<QWidget *>(QStringLiteral("tabHeaderDocker"));
        toolList = w->findChild<QWidget *>(QStringLiteral("toolList"));
        topHeaderWidget = w->findChild<QWidget *>(QStringLiteral("topHeaderWidget"));
        widgetBg = w->findChild<QWidget *>(QStringLiteral("widgetBg"));
        msgCircle = w->findChild<QLabel *>(QStringLiteral("msgCircle"));
        msgBell = w->findChild<QPushButton *>(QStringLiteral("msgBell"));
        pemmoPushButton = w->findChild<QPushButton *>(QStringLiteral("pemmoPushButton"));
        pushButton_Close = w->findChild<QPushButton *>(QStringLiteral("pushButton_Close"));
        pushButton_back = w->findChild<QPushButton *>(QStringLiteral("pushButton_back"));
        pushButton_favorites = w->findChild<QPushButton *>(QStringLiteral("pushButton_favorites"));
        pushButton_forward = w->findChild<QPushButton *>(QStringLiteral("pushButton_forward"));
        pushButton_fullscreen = w->findChild<QPushButton *>(QStringLiteral("pushButton_fullscreen"));
        pushButton_maximize = w->findChild<QPushButton *>(QStringLiteral("pushButton_maximize"));
        pushButton_minimize = w->findChild<QPushButton *>(QStringLiteral("pushButton_minimize"));
        pushButton_moreinfo = w->findChild<QPushButton *>(QStringLiteral("pushButton_moreinfo"));
        pushButton_netDiag = w->findChild<QPushButton *>(QStringLiteral("pushButton_netDiag"));
        pushButton_printer = w->findChild<QPushButton *>(QStringLiteral("pushButton_printer"));
        pushButton_refresh = w->findChild<QPushButton *>(QStringLiteral("pushButton_refresh"));
        pushButton_scanner = w->findChild<QPushButton *>(QStringLiteral("pushButton_scanner"));
    }
    QWidget *BrowserOpContainer = nullptr;
    QWidget *favorites = nullptr;
    QWidget *moreinfo = nullptr;
    QWidget *tabHeaderDocker = nullptr;
    QWidget *toolList = nullptr;
    QWidget *topHeaderWidget = nullptr;
    QWidget *widgetBg = nullptr;
    QLabel *msgCircle = nullptr;
    QPushButton *msgBell = nullptr;
    QPushButton *pemmoPushButton = nullptr;
    QPushButton *pushButton_Close = nullptr;
    QPushButton *pushButton_back = nullptr;
    QPushButton *pushButton_favorites = nullptr;
    QPushButton *pushButton_forward = nullptr;
    QPushButton *pushButton_fullscreen = nullptr;
    QPushButton *pushButton_maximize = nullptr;
    QPushButton *pushButton_minimize = nullptr;
    QPushButton *pushButton_moreinfo = nullptr;
    QPushButton *pushButton_netDiag = nullptr;
    QPushButton *pushButton_printer = nullptr;
    QPushButton *pushButton_refresh = nullptr;
    QPushButton *pushButton_scanner = nullptr;
};

// A test calls build() first and showWindow() after it where it needs a window on screen.
// Construction is left to the test, so that it can note the time or change the environment
// beforehand.
class OlderWindow : public ::testing::Test
{
protected:
    // Starts each test with an empty list, whatever was posted since the capture was constructed.
    void SetUp() override { records.take(); }

    // Fills ui and contents from the new window; both point into it and are valid only as long as
    // it lives. A failed assertion here leaves this helper only, and the two then keep their null
    // pointers.
    void build()
    {
        window = std::make_unique<MainBrowser>();
        ASSERT_NE(window->getUI(), nullptr);
        ui = Form(window.get());
        contents = window->getBrowser();
    }
    void showWindow()
    {
        window->show();
        // Mouse clicks and geometry checks need the window really on screen, so this waits for the
        // expose event and not just for show() to return.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QWidget *widget(const char *name) const { return child(window.get(), name); }
    QPushButton *button(const char *name) const { return qobject_cast<QPushButton *>(widget(name)); }
    // The home tab is the first in the list. value(0) gives a null tab for an empty list where
    // at(0) would assert. The contents pointer must already be set by build().
    PTevCefView *homeView() const { return contents->viewOf(window->tabs().value(0)); }

    // Where the contents widget belongs: below the two strips inside the panel.
    QRect expectedContents() const
    {
        // The contents overlap the strips by one pixel and leave one pixel of the panel free on
        // the left and right and two at the bottom. For a panel of 882 x 582 and strips of s
        // pixels together, the result is 880 wide and 581 - s high.
        const QRect bg(ui.widgetBg->mapTo(window.get(), QPoint(0, 0)), ui.widgetBg->size());
        const int strips = ui.topHeaderWidget->height() + ui.tabHeaderDocker->height();
        return { bg.x() + 1, bg.y() + strips - 1, bg.width() - 2, bg.height() - strips - 1 };
    }
    // Delivers a release without a press before it, directly and synchronously, so the window's
    // reaction must hang on the release alone. sendEvent() does not take the event over, which is
    // why it can live on the stack.
    static void keyRelease(QWidget *w, int key)
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    // Members are built in this order and destroyed in reverse. The domain and the hosts are
    // therefore in place before a window can be built, and they stay until it has been destroyed.
    ScopedEnv cookieDomain{ "TEV_WEB_COOKIEDOMAIN", kCookieDomain };
    ScopedEnv helpHost{ "TEV_HOSTS_HELPPAGES", "help.tev.localhost" };
    ScopedEnv clientHost{ "TEV_HOSTS_WEBCLIENT", "client.tev.localhost" };
    ScopedEnv staticHost{ "TEV_HOSTS_STATICCONTENT", "static.tev.localhost" };
    // Declared ahead of the window, so the capture is still installed while the window is being
    // destroyed.
    RecordCapture records;
    std::unique_ptr<MainBrowser> window;
    Form ui;
    MainBrowserContent *contents = nullptr;
};

} // namespace

TEST_F(OlderWindow, FormSizeAndHeaderAtConstruction)
{
    // Taken before construction, so the interval measured below can only be longer than the
    // window's own delay, never shorter.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    build();
    EXPECT_EQ(window->objectName(), QStringLiteral("MainBrowser"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TevBrowser"));
    EXPECT_EQ(window->minimumSize(), QSize(780, 480));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->shadowMargin(), 9);

    // 1270 x 777 and the shadow margin on both sides, kept inside the working area and centred
    // on it.
    const QRect area = PPopupGeometry::availableArea();
    // With the margin of 9 on both sides, 1270 + 18 = 1288 and 777 + 18 = 795. Each dimension is
    // capped on its own: a working area of 1280 x 1024 gives 1280 x 795.
    const QSize expected(qMin(1288, area.width()), qMin(795, area.height()));
    EXPECT_EQ(window->size(), expected);
    // The division drops a half pixel: with a height of 1024 the window starts (1024 - 795) / 2 =
    // 114 below the top of the area.
    EXPECT_EQ(window->pos(), QPoint(area.x() + (area.width() - expected.width()) / 2,
                                    area.y() + (area.height() - expected.height()) / 2));

    // Window buttons from the left: minimise at the hidden maximise button's place, full screen,
    // close. The sign-in buttons wait, 16 pixels right of their form places.
    EXPECT_TRUE(ui.pushButton_maximize->isHidden());
    // The three buttons stand 25 pixels apart: 130, 155 and 180.
    EXPECT_EQ(ui.pushButton_minimize->pos(), QPoint(130, 18));
    EXPECT_EQ(ui.pushButton_fullscreen->pos(), QPoint(155, 18));
    EXPECT_EQ(ui.pushButton_Close->pos(), QPoint(180, 18));
    EXPECT_TRUE(ui.favorites->isHidden());
    EXPECT_FALSE(ui.moreinfo->isHidden());
    // The casts give the braced list one element type; a mix of QPushButton and QLabel pointers
    // would leave it undeducible.
    for (QWidget *w : { static_cast<QWidget *>(ui.pemmoPushButton),
                        static_cast<QWidget *>(ui.msgBell), static_cast<QWidget *>(ui.msgCircle) })
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    // Taking the 16 pixels off 86, 96 and 46 leads back to the form's x positions of 70, 80 and
    // 30.
    EXPECT_EQ(ui.msgBell->pos(), QPoint(86, 14));
    EXPECT_EQ(ui.msgCircle->pos(), QPoint(96, 6));
    EXPECT_EQ(ui.pemmoPushButton->pos(), QPoint(46, 8));
    EXPECT_EQ(ui.msgCircle->text(), QStringLiteral("Q"));
    window->setSmartSecretaryVisible(true);
    // The window has not been shown yet, so isVisible() would be false for every child. isHidden()
    // tells whether the widget itself was hidden, which is what the call above changes.
    EXPECT_FALSE(ui.msgBell->isHidden());
    EXPECT_FALSE(ui.msgCircle->isHidden());

    // These are the source texts, expected while no translation is loaded; the Chinese ones follow
    // at the end of the test.
    const struct
    {
        QPushButton *button;
        const char *tip;
    } tips[] = { { ui.pushButton_Close, "Close" },        { ui.pushButton_minimize, "Minimize" },
                 { ui.pushButton_maximize, "Maximize" },  { ui.pushButton_fullscreen, "Full Screen" },
                 { ui.pushButton_favorites, "Favorites" }, { ui.pushButton_moreinfo, "Other tools" },
                 { ui.pushButton_back, "Back" },          { ui.pushButton_forward, "Forward" },
                 { ui.pushButton_refresh, "Refresh" },    { ui.pushButton_printer, "Printer" } };
    for (const auto &t : tips)
        EXPECT_EQ(t.button->toolTip(), QLatin1String(t.tip)) << t.button->objectName().toStdString();

    // The home tab, selected, and the contents widget: a frameless child, shown, registered as
    // the browser context.
    ASSERT_EQ(window->tabs().size(), 1);
    EXPECT_EQ(window->currentTab(), window->tabs().first());
    EXPECT_EQ(window->currentTab()->type, PBrowserTabItemX::HomeTab);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->parentWidget(), window.get());
    // Qt::SubWindow does not contain the Qt::Window bit, so the contents remain a child inside the
    // window and move with it in spite of their window flags.
    EXPECT_FALSE(contents->isWindow());
    EXPECT_EQ(contents->windowFlags() & (Qt::SubWindow | Qt::FramelessWindowHint),
              Qt::SubWindow | Qt::FramelessWindowHint);
    EXPECT_FALSE(contents->isHidden());
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), contents);
    // homeView() goes through the contents pointer, so this check has to follow the null check on
    // it.
    ASSERT_NE(homeView(), nullptr);
    EXPECT_EQ(homeView()->objectName(), QStringLiteral("PTevCefView"));

    // The floating windows exist, hidden and without parent.
    ASSERT_NE(window->favoritesWindow(), nullptr);
    ASSERT_NE(window->moreToolsWindow(), nullptr);
    EXPECT_EQ(window->moreToolsWindow()->parent(), nullptr);
    EXPECT_FALSE(window->moreToolsWindow()->isVisible());
    ASSERT_NE(window->breathLight().printerTip(), nullptr);

    // "browserInit" at once, the start-up time a second later.
    QList<UsageRecord> made = records.take();
    // No event loop has run since build(), so only what the constructor posted directly can be
    // here; the delayed record needs the waiting loop below.
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].own, (Pairs{ { "action", "browserInit" } }));
    made.clear();
    ASSERT_TRUE(waitUntil([&] {
        // take() empties the list, so what a poll finds has to be kept in made, or the record
        // would be lost once the wait ends.
        made += records.take();
        return !made.isEmpty();
    }, 3000));
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - before, 1000);
    // The comparison covers the order of the pairs as well as their values. This record's own
    // pairs start with "businessType", where the one above starts with "action".
    EXPECT_EQ(made[0].own, (Pairs{ { "businessType", "0" }, { "timecost", "0" },
                                   { "action", "startupTime" }, { "status", "0" },
                                   { "errorLevel", "TRACE" }, { "errorDescription", "0" } }));

    // Chinese tool tips.
    breathlighttest::ScopedTranslation chinese(QStringLiteral("zh_CN"));
    ASSERT_TRUE(chinese.loaded());
    // A second window is needed because the texts are set while a window is constructed; the first
    // one was built before the translator was installed. This window is also destroyed before the
    // translation is taken out.
    MainBrowser inChinese;
    const Form zh(&inChinese);
    EXPECT_EQ(zh.pushButton_Close->toolTip(), QStringLiteral("关闭"));
    EXPECT_EQ(zh.pushButton_minimize->toolTip(), QStringLiteral("最小化"));
    EXPECT_EQ(zh.pushButton_fullscreen->toolTip(), QStringLiteral("全屏"));
    EXPECT_EQ(zh.pushButton_moreinfo->toolTip(), QStringLiteral("其他工具"));
    EXPECT_EQ(zh.pushButton_favorites->toolTip(), QStringLiteral("搜藏夹"));
    EXPECT_EQ(zh.pushButton_back->toolTip(), QStringLiteral("后退"));
    EXPECT_EQ(zh.pushButton_printer->toolTip(), QStringLiteral("打印机"));
    EXPECT_EQ(inChinese.windowTitle(), QStringLiteral("TevBrowser"));
}

TEST_F(OlderWindow, WindowStatesRecordsAndTheContentsFollowingTheWindow)
{
    // The normal state's time runs from the window's construction.
    const qint64 built = QDateTime::currentMSecsSinceEpoch();
    build();
    showWindow();
    // Drops the construction record, so that the counts below cover only what the state changes
    // post.
    records.take();
    EXPECT_EQ(contents->geometry(), expectedContents());
    // The panel is smaller than the window by the shadow margin on both sides, 2 * 9 = 18.
    EXPECT_EQ(ui.widgetBg->size(), window->size() - QSize(18, 18));

    // Dragging by the header moves the window and the contents stay in place over it.
    const QPoint start = window->pos();
    const QPoint from(300, 20);
    // Mapped before the press, because the same header point has another global position once the
    // window has moved.
    const QPoint global = ui.topHeaderWidget->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui.topHeaderWidget, &press);
    // A move event names no changed button, only the left one as held. The shift of (-30, 25) is
    // applied to the global position as well, and the window is expected to move by exactly that
    // much.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(-30, 25), global + QPoint(-30, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui.topHeaderWidget, &move);
    EXPECT_EQ(window->pos(), start + QPoint(-30, 25));
    EXPECT_EQ(contents->geometry(), expectedContents());

    // A double click on the header changes nothing.
    QTest::mouseDClick(ui.topHeaderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    // Gives a state change that came through the event loop time to show up before its absence is
    // checked.
    spinFor(100);
    EXPECT_FALSE(window->isMaximized() || window->isFullScreen());
    EXPECT_TRUE(records.take().isEmpty());

    window->resize(900, 600);
    spinFor(50);
    // 900 - 18 = 882 and 600 - 18 = 582.
    EXPECT_EQ(ui.widgetBg->size(), QSize(882, 582));
    EXPECT_EQ(contents->geometry(), expectedContents());

    // The full-screen button: full screen with "windowNormal" since construction, then back.
    QTest::mouseClick(ui.pushButton_fullscreen, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }, 3000));
    QList<UsageRecord> made = records.take();
    ASSERT_EQ(made.size(), 1);
    // A record names the state that is being left and the time spent in it, not the state being
    // entered. Going to full screen therefore posts "windowNormal".
    EXPECT_EQ(made[0].action, QStringLiteral("windowNormal"));
    EXPECT_EQ(made[0].value(QStringLiteral("function")), QStringLiteral("windowUI"));
    EXPECT_GE(made[0].value(QStringLiteral("duration")).toLongLong(), 0);
    // The time was noted before construction began, so the elapsed time is an upper bound for the
    // duration in the record.
    EXPECT_LE(made[0].value(QStringLiteral("duration")).toLongLong(),
              QDateTime::currentMSecsSinceEpoch() - built);
    // Xvfb has no window manager that would give the window the screen and so a resize (a
    // resize of its own would end the state): the button's look is asked for directly.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "updateFullScreenButtonStyle"));
    EXPECT_EQ(ui.pushButton_fullscreen->property("fullScreenProperty").toString(), QStringLiteral("restore"));
    EXPECT_EQ(ui.pushButton_fullscreen->toolTip(), QStringLiteral("Restore"));

    QTest::mouseClick(ui.pushButton_fullscreen, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !window->isFullScreen(); }, 3000));
    made = records.take();
    ASSERT_EQ(made.size(), 1);
    // Leaving full screen is reported under the name "windowMaximized"; full screen has no record
    // name of its own here.
    EXPECT_EQ(made[0].action, QStringLiteral("windowMaximized"));
    // The size differs from the earlier 900 x 600, so a resize event comes even without a window
    // manager. The panel follows with 920 - 18 = 902 and 610 - 18 = 592.
    window->resize(920, 610);
    ASSERT_TRUE(waitUntil([&] { return ui.widgetBg->size() == QSize(902, 592); }, 3000));
    EXPECT_EQ(contents->geometry(), expectedContents());
    EXPECT_EQ(ui.pushButton_fullscreen->property("fullScreenProperty").toString(), QStringLiteral("fullScreen"));

    // The hidden maximise button's slot maximises.
    window->onMaxBtnClicked();
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }, 3000));
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "updateMaximizedButtonStyle"));
    EXPECT_EQ(ui.pushButton_maximize->property("maximizeProperty").toString(), QStringLiteral("restore"));
    EXPECT_EQ(ui.pushButton_maximize->toolTip(), QStringLiteral("Restore"));
    window->onMaxBtnClicked();
    ASSERT_TRUE(waitUntil([&] { return !window->isMaximized(); }, 3000));
    // Maximising and restoring may have left records; they are cleared so that the empty list
    // after the two keys speaks for the keys alone.
    records.take();

    // F11 and Escape change the state without a record.
    keyRelease(window.get(), Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }, 3000));
    keyRelease(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->isFullScreen(); }, 3000));
    EXPECT_TRUE(records.take().isEmpty());

    // The close button hides the window and the contents; showing the window shows them again.
    QTest::mouseClick(ui.pushButton_Close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // isHidden() shows that the contents were hidden themselves; a child that merely disappears
    // with its parent would still answer false.
    EXPECT_TRUE(contents->isHidden());
    window->show();
    // Visible means that the contents and their window are both shown, so showing the window must
    // also undo the separate hiding of the contents.
    EXPECT_TRUE(contents->isVisible());
}

TEST_F(OlderWindow, ResizesAndPressesHideThePopUps)
{
    build();
    showWindow();
    window->onMoreToolsWinItemClicked(QString()); // nothing, not even hiding
    QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
    PMoreToolsWindow *menu = window->moreToolsWindow();
    ASSERT_TRUE(menu->isVisible());
    const QPushButton *more = ui.pushButton_moreinfo;
    // The menu hangs from the button's lower edge with its left side 180 pixels left of the
    // button's middle. Under a button 30 pixels wide it starts 15 - 180 = -165, that is 165 pixels
    // left of the button. The offsets are summed level by level: window, tab strip, container,
    // button.
    EXPECT_EQ(menu->pos(), QPoint(window->x() + ui.tabHeaderDocker->x() + ui.moreinfo->x() + more->x()
                                      + more->width() / 2 - 180,
                                  window->y() + ui.tabHeaderDocker->y() + ui.moreinfo->y() + more->y()
                                      + more->height()));
    window->onMoreToolsWinItemClicked(QString());
    EXPECT_TRUE(menu->isVisible()) << "an empty name leaves the menu open";

    // The menu is still open at this point, which is what lets the second check below see it close
    // when the tip appears.
    window->breathLight().parseStatusMessageDetail(
        QStringLiteral(R"({"businessType":22,"status":-998})"));
    ASSERT_TRUE(window->breathLight().scannerTip()->isVisible());
    EXPECT_FALSE(menu->isVisible()) << "the tip's click slot hid the pop-ups first";
    // The menu has to be opened again after the tip, because the tip's appearance closed it. The
    // favourites window is shown directly, as the container of its button is hidden.
    QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
    window->favoritesWindow()->show();
    ASSERT_TRUE(menu->isVisible());

    // Only the width changes, by 40 pixels; that is enough of a resize to hide all three pop-ups.
    window->resize(window->width() - 40, window->height());
    spinFor(50);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(window->favoritesWindow()->isVisible());
    EXPECT_FALSE(window->breathLight().scannerTip()->isVisible());

    // A press on the window's background hides them too; a page view's focus only the lights.
    QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
    QTest::mouseClick(ui.pushButton_scanner, Qt::LeftButton);
    EXPECT_TRUE(window->breathLight().scannerTip()->isVisible());
    // Only the press is sent before the check, so the hiding cannot depend on the release. The
    // point is given in the header's own coordinates.
    QTest::mousePress(ui.topHeaderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(600, 10));
    EXPECT_FALSE(window->breathLight().scannerTip()->isVisible());
    QTest::mouseRelease(ui.topHeaderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(600, 10));
    QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
    QTest::mouseClick(ui.pushButton_scanner, Qt::LeftButton);
    // A click on the scanner button may close the menu, so it is opened once more to have it on
    // screen when the focus signal comes.
    QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    // The signal is emitted by hand in place of a real focus change in the page, which keeps the
    // test independent of keyboard focus on the display.
    emit homeView()->gotFocus();
    EXPECT_FALSE(window->breathLight().scannerTip()->isVisible());
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(OlderWindow, MoreToolsMenuOpensPagesAndClearsNothingOnTheHomeTab)
{
    build();
    showWindow();
    PMoreToolsWindow *menu = window->moreToolsWindow();
    // The menu closes after each chosen item, so each step opens it anew and checks that it really
    // is open; otherwise the later check for a closed menu would prove nothing.
    auto openMenu = [&] {
        QTest::mouseClick(ui.pushButton_moreinfo, Qt::LeftButton);
        ASSERT_TRUE(menu->isVisible());
    };

    openMenu();
    // On the home tab this item only closes the menu; it opens no tab.
    window->onMoreToolsWinItemClicked(QStringLiteral("ClearCookies"));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(window->tabs().size(), 1);
    window->onMoreToolsWinZoomItem(1.5); // the home tab's zoom is left alone

    // The addresses come from the same functions that the test expects the window to use, so the
    // loop checks which page an item leads to. The literal addresses after the loop check two of
    // them against the fixture's hosts.
    const struct
    {
        const char *item;
        QString url;
        const char *title;
    } pages[] = {
        { "FAQhelp", PInstallSites::faqUrl(), "FAQ-Help" },
        { "Manual", PInstallSites::manualUrl(), "Manual" },
        { "DeviceTest", PInstallSites::deviceTestUrl(), "DeviceTest" },
        { "VideoRepair", PInstallSites::videoRepairUrl(), "VideoRepair" },
        { "FAQhelp", PInstallSites::faqUrl(), "FAQ-Help" }, // a second tab of the same page
    };
    // Counts the home tab. Five items follow, the repeated one included, so the loop ends at six
    // tabs.
    int expectedTabs = 1;
    for (const auto &page : pages) {
        SCOPED_TRACE(page.item);
        // Two empty addresses would compare equal further down, so an empty one has to fail here.
        ASSERT_FALSE(page.url.isEmpty());
        openMenu();
        window->onMoreToolsWinItemClicked(QLatin1String(page.item));
        EXPECT_FALSE(menu->isVisible());
        // The macro evaluates its arguments once, so the increment inside it counts one tab per
        // round.
        ASSERT_EQ(window->tabs().size(), ++expectedTabs);
        PBrowserTabItemX *tab = window->currentTab();
        EXPECT_EQ(tab, window->tabs().last());
        EXPECT_EQ(tab->type, PBrowserTabItemX::PageTab);
        EXPECT_EQ(tab->text(), QLatin1String(page.title));
        EXPECT_EQ(tab->url, page.url);
        ASSERT_NE(contents->viewOf(tab), nullptr);
    }
    // Only the beginning is compared, which leaves room for anything after the page's name; the
    // device test address below is compared whole.
    EXPECT_TRUE(pages[0].url.startsWith(QStringLiteral("http://help.tev.localhost/FAQ-Help.html")));
    EXPECT_EQ(pages[2].url, QStringLiteral("https://client.tev.localhost/qelclient/Ulm/js/deviceTest2.html"));

    openMenu();
    // An unknown name still closes the menu, unlike an empty name, which leaves it open.
    window->onMoreToolsWinItemClicked(QStringLiteral("no such item"));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(window->tabs().size(), expectedTabs);

    // "DevTool" does what the setting button does: the pop-ups go first. Its trace goes to the
    // debug stream, like the window's other debug lines.
    DebugCapture debug;
    openMenu();
    window->onMoreToolsWinItemClicked(QStringLiteral("DevTool"));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(debug.matching(QStringLiteral("onSettingBtnClicked")).size(), 1);
}

TEST_F(OlderWindow, TabsSelectCloseAndFollowTheirPages)
{
    build();
    showWindow();
    PBrowserTabItemX *home = window->tabs().first();
    // The last argument makes the new tab the selected one. The second call leaves it out, and its
    // tab stays in the background.
    window->addBrowser(QStringLiteral("http://127.0.0.1:1/a"), PBrowserTabItemX::PageTab,
                       QStringLiteral("A"), true);
    window->addBrowser(QStringLiteral("http://127.0.0.1:1/b"), PBrowserTabItemX::PageTab,
                       QStringLiteral("B"));
    ASSERT_EQ(window->tabs().size(), 3);
    PBrowserTabItemX *a = window->tabs().at(1);
    PBrowserTabItemX *b = window->tabs().at(2);
    EXPECT_EQ(window->currentTab(), a) << "only an active add selects";
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(home->isSelected());
    EXPECT_EQ(a->width(), PBrowserTabItemX::MaxWidth);

    // A click selects; the title and the address of a page go to its tab.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(window->currentTab(), b);
    PTevCefView *bView = contents->viewOf(b);
    ASSERT_NE(bView, nullptr);
    emit bView->titleChanged(QStringLiteral("Page B"));
    EXPECT_EQ(b->text(), QStringLiteral("Page B"));
    // The blank page's title is ignored only in exactly this spelling: the tab keeps "Page B"
    // here, while "About:Blank" below is taken over.
    emit bView->titleChanged(QStringLiteral("about:blank"));
    EXPECT_EQ(b->text(), QStringLiteral("Page B"));
    emit bView->titleChanged(QStringLiteral("About:Blank"));
    EXPECT_EQ(b->text(), QStringLiteral("About:Blank"));
    // An address of the developer tools does not replace the page's own, so the tab keeps the
    // address it was opened with until an ordinary one arrives.
    emit bView->addressChanged(QStringLiteral("chrome-devtools://x"));
    EXPECT_EQ(b->url, QStringLiteral("http://127.0.0.1:1/b"));
    emit bView->addressChanged(QStringLiteral("http://127.0.0.1:1/b2"));
    EXPECT_EQ(b->url, QStringLiteral("http://127.0.0.1:1/b2"));

    // Closing the selected ordinary tab selects the home tab; the closed view's late signals
    // reach nothing.
    window->closeBrowserTab(b);
    EXPECT_EQ(window->currentTab(), home);
    // The remaining tabs keep their order, with the home tab in front.
    EXPECT_EQ(window->tabs(), (QList<PBrowserTabItemX *>{ home, a }));
    EXPECT_EQ(contents->viewOf(b), nullptr);
    window->closeBrowserTab(home);
    EXPECT_EQ(window->tabs().size(), 2) << "the home tab stays";
    EXPECT_EQ(window->currentTab(), home);
    contents->active(b); // not a tab any more: nothing
    contents->refresh(b);
    // Lets queued calls and deferred deletions from the closing run, so that a late effect would
    // show within this test.
    spinFor(20);

    // Pop-ups from pages or other windows open selected ordinary tabs; an empty URL none.
    QObject *context = PBrowserUtil::instance()->getCurrentBrowserContext();
    QMetaObject::invokeMethod(context, "onBeforePopup", Q_ARG(QString, QString()),
                              Q_ARG(QString, QStringLiteral("ignored")));
    EXPECT_EQ(window->tabs().size(), 2);
    QMetaObject::invokeMethod(context, "onBeforePopup", Q_ARG(QString, QStringLiteral("http://127.0.0.1:1/p")),
                              Q_ARG(QString, QString()));
    ASSERT_EQ(window->tabs().size(), 3);
    EXPECT_EQ(window->currentTab(), window->tabs().last());
    // The pop-up came without a title, so the tab falls back to the default text for its type.
    EXPECT_EQ(window->currentTab()->text(), PBrowserTabItemX::defaultTitle(PBrowserTabItemX::PageTab));
    EXPECT_EQ(window->currentTab()->type, PBrowserTabItemX::PageTab);
}

TEST_F(OlderWindow, StatusLightsOnTheRealToolbar)
{
    build();
    showWindow();
    PBreathLightWrapper &lights = window->breathLight();
    lights.parseStatusMessageDetail(
        QStringLiteral(R"({"businessType":1,"status":1,"errorDescription":"jam"})"));
    // The whole style sheet is compared, so a change in spacing or in the image path fails here as
    // well as a wrong colour.
    EXPECT_EQ(ui.pushButton_printer->styleSheet(),
              QStringLiteral("QPushButton{border: none;border-image: url(:/newImage/resources/icon_dyj_red.png) round;}"));
    QWidget *tip = lights.printerTip();
    ASSERT_TRUE(tip->isVisible());
    // Only the window, the container, the tool list and the button are added.
    const QPoint at = window->pos() + ui.BrowserOpContainer->pos() + ui.toolList->pos()
        + ui.pushButton_printer->pos();
    EXPECT_EQ(tip->geometry().topLeft(),
              QPoint(at.x() + ui.pushButton_printer->width() / 2 - 190, at.y() + 20));

    // The first printer message opened the print-result list as a function tab.
    ASSERT_EQ(window->tabs().size(), 2);
    PBrowserTabItemX *list = window->tabs().last();
    EXPECT_EQ(list->type, PBrowserTabItemX::FunctionTab);
    // The title is Chinese although this test loads no translation.
    EXPECT_EQ(list->text(), QStringLiteral("打印结果列表"));
    EXPECT_EQ(window->currentTab(), list);

    // The click has two effects to check: the printer tip goes and the diagnosis window comes. The
    // call below then hides that window as one of the lights' own windows.
    QTest::mouseClick(ui.pushButton_netDiag, Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(lights.diagnosisWindow()->isVisible());
    window->hideBreathLightWindow();
    EXPECT_FALSE(lights.diagnosisWindow()->isVisible());
}

TEST_F(OlderWindow, SignInFromTheWarehouseDomainAndTheQuitPath)
{
    tevtest::TestHttpServer &warehouse = alttest::warehouseServer();
    // The server is shared with other tests, so requests recorded earlier are removed before
    // registrations are counted.
    warehouse.clearRequests();
    tevtest::TestHttpServer logService;
    ASSERT_TRUE(logService.start());
    // Answers every request with an empty success, so the cloud log has a working service to talk
    // to in this process.
    logService.setHandler([](const tevtest::TestHttpRequest &) { return tevtest::TestHttpReply::text(200, ""); });
    // The service settings must be in place before PKruLogger::init() runs further down; they are
    // undone at the end of the test.
    ScopedEnv endpoint("TEV_LOGSERVICE_ENDPOINT", logService.hostPort().toUtf8());
    ScopedEnv project("TEV_LOGSERVICE_PROJECT", "proj");
    ScopedEnv keyId("TEV_LOGSERVICE_ACCESSKEYID", "id");
    ScopedEnv secret("TEV_LOGSERVICE_ACCESSKEYSECRET", "secret");

    build();
    showWindow();
    PTevCefView *home = homeView();
    ASSERT_NE(home, nullptr);
    QSignalSpy pipe(contents, SIGNAL(requestSendMsgToTev(QString)));

    // Another site's cookies sign nobody in.
    const QList<QCefCookie> planted{ cookie("isLogin", "true", "other.localhost"),
                                     cookie("accountId", b64("intruder"), "other.localhost") };
    home->cookiesVisited(cookieText(planted), planted);
    EXPECT_TRUE(ui.msgBell->isHidden());
    EXPECT_TRUE(contents->userId().isEmpty());
    // The cookie string is passed on to the pipe even though it signs nobody in; the two are
    // independent.
    ASSERT_EQ(pipe.size(), 1);

    // The warehouse domain's: the header shows the assistant, the bell and the badge, and the
    // device is registered under the decoded id.
    const QList<QCefCookie> signedIn{ cookie("isLogin", "TRUE"), cookie("accountId", b64("owner")) };
    home->cookiesVisited(cookieText(signedIn), signedIn);
    EXPECT_FALSE(ui.pemmoPushButton->isHidden());
    EXPECT_FALSE(ui.msgBell->isHidden());
    EXPECT_FALSE(ui.msgCircle->isHidden());
    EXPECT_EQ(contents->userId(), QStringLiteral("owner"));
    // Registration is a network request that finishes later, so the test polls the server's record
    // for up to ten seconds.
    ASSERT_TRUE(waitUntil([&] { return !userIdsPosted(warehouse, "/device/register").isEmpty(); }, 10000));
    // Comparing the whole list also proves that the device was registered once and not twice.
    EXPECT_EQ(userIdsPosted(warehouse, "/device/register"), QList<QByteArray>{ "owner" });
    ASSERT_EQ(pipe.size(), 2);
    // QJsonObject writes its keys in sorted order, which makes a comparison of the plain text
    // possible. The params hold the cookie string as it came, with the id still encoded.
    EXPECT_EQ(pipe.last().at(0).toString(),
              QStringLiteral(R"({"data":{"module":"login","params":"%1","toDo":"cookie"},"type":1})")
                  .arg(cookieText(signedIn)));

    // Quit: the log line, the cloud log stopped, the unregistration queued; no usage record.
    PKruLogger::setPostFunction(nullptr);
    PKruLogger::init();
    ASSERT_NE(producer.load(), nullptr);
    LogCapture log(QsLogging::Error);
    // This capture installs the post function again and empties the list it shares with the
    // fixture's capture, so whatever init() may have posted is not counted against the quit path.
    RecordCapture quitRecords;
    // aboutToQuit cannot be emitted from outside QCoreApplication, but it can be invoked by name.
    // The slots connected directly run before the call returns, and the application itself goes on
    // running.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(producer.load(), nullptr);
    const QStringList quitLines = log.matching(QStringLiteral("OnAboutToQuit..."));
    ASSERT_EQ(quitLines.size(), 1);
    EXPECT_TRUE(quitLines[0].startsWith(QStringLiteral("ERROR ")));
    EXPECT_TRUE(quitLines[0].contains(QStringLiteral("@onAboutToQuit]"))) << quitLines[0].toStdString();
    // The unregistration is only queued by the quit path, so the event loop has to run for it to
    // reach the server.
    ASSERT_TRUE(waitUntil([&] { return !userIdsPosted(warehouse, "/device/unRegister").isEmpty(); }, 10000));
    EXPECT_EQ(userIdsPosted(warehouse, "/device/unRegister"), QList<QByteArray>{ "owner" });
    EXPECT_TRUE(quitRecords.take().isEmpty());

    // A cookie read without the sign-in hides the header again; the id is kept.
    home->cookiesVisited(QString(), {});
    EXPECT_TRUE(ui.pemmoPushButton->isHidden());
    EXPECT_TRUE(ui.msgBell->isHidden());
    EXPECT_EQ(contents->userId(), QStringLiteral("owner"));
    EXPECT_EQ(pipe.size(), 2) << "no pipe message for an empty cookie string";
}

TEST_F(OlderWindow, PageMessagesGoNowhereAndTheConfigurationAnswer)
{
    build();
    showWindow();
    PTevCefView *home = homeView();
    QSignalSpy pipe(contents, SIGNAL(requestSendMsgToTev(QString)));
    // Captures from the lowest level up, so that the missing line below cannot be explained by a
    // level that filtered it out.
    LogCapture log(QsLogging::Trace);
    home->OnWebMsgReceived(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("config"),
                           QStringLiteral("get"), QStringLiteral(R"({"keyName":"LogLevel"})"));
    home->OnWebMsgReceived(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("print"),
                           QStringLiteral("do"), QStringLiteral("{}"));
    // A message passed on through the event loop would arrive in this time; only then does an
    // empty pipe mean anything.
    spinFor(20);
    EXPECT_TRUE(pipe.isEmpty());
    EXPECT_EQ(window->tabs().size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("OnCefWebMsgReceived")).isEmpty());

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/TevConfig.ini");
    // A file left by an earlier run could hold other keys, so the test starts from none.
    QFile::remove(file);
    {
        // The block ends the settings object's life before the first question is asked, because
        // its destructor writes the pending values to the file.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Main/LogLevel"), QStringLiteral("TRACE"));
        // A key with the same name as the request's own field, for the case where the answer's two
        // entries collide.
        settings.setValue(QStringLiteral("Main/keyName"), QStringLiteral("itself"));
        settings.setValue(QStringLiteral("BaseInfo/Tag"), QStringLiteral("cn"));
    }
    // Asks the contents widget as a page would and returns the reply. The start value "unset"
    // tells a slot that returned an empty string from a call that never happened. A return value
    // is only available when the slot runs directly, within the call.
    auto answer = [&](const QString &module, const QString &todo, const QString &param) {
        QString reply = QStringLiteral("unset");
        EXPECT_TRUE(QMetaObject::invokeMethod(contents, "getPrintConfig", Qt::DirectConnection,
                                              Q_RETURN_ARG(QString, reply), Q_ARG(QString, module),
                                              Q_ARG(QString, todo), Q_ARG(QString, param)));
        return reply;
    };
    const QString cfg = QStringLiteral("config");
    const QString get = QStringLiteral("get");
    EXPECT_EQ(answer(cfg, get, QStringLiteral(R"({"keyName":"LogLevel"})")),
              QStringLiteral(R"({"data":{"LogLevel":"TRACE","keyName":"LogLevel"},"error":{"errorCode":"","errorMsg":""},"module":"config","success":true,"toDo":"get"})"));
    EXPECT_EQ(answer(cfg, get, QStringLiteral(R"({"keyName":"missing"})")),
              QStringLiteral(R"({"data":{"keyName":"missing","missing":"fasle"},"error":{"errorCode":"","errorMsg":""},"module":"config","success":true,"toDo":"get"})"));
    EXPECT_EQ(answer(cfg, get, QStringLiteral(R"({"keyName":"keyName"})")),
              QStringLiteral(R"({"data":{"keyName":"itself"},"error":{"errorCode":"","errorMsg":""},"module":"config","success":true,"toDo":"get"})"));
    // The relative path names a key that does exist in the other group, with the value "cn", yet
    // the answer is the one for a missing key.
    EXPECT_TRUE(answer(cfg, get, QStringLiteral(R"({"keyName":"../BaseInfo/Tag"})")).contains(QStringLiteral("fasle")))
        << "keys stay inside Main";

    // Each row has a single fault, so the logged text shows which check caught it. "[1, 2]" is
    // valid JSON but has no such key, and 5 is present but is a number.
    const struct
    {
        const char *module, *todo, *param, *logged;
    } errors[] = {
        { "", "get", "{}", "module is Empty" },
        { "config", "", "{}", "todo is Empty" },
        { "config", "get", "", "param is Empty" },
        { "config", "get", "not json", "param json incorrect" },
        { "config", "get", "[1, 2]", "'keyName' not exist" },
        { "config", "get", R"({"keyName":5})", "'keyName' is not String" },
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.logged);
        // Cleared in each round, so the one match must come from this call.
        log.clear();
        // A rejected request is answered with an empty string and not with a JSON error object.
        EXPECT_EQ(answer(QLatin1String(e.module), QLatin1String(e.todo), QLatin1String(e.param)), QString());
        EXPECT_EQ(log.matching(QLatin1String(e.logged)).size(), 1);
    }
    // Removes the file so that later tests and runs do not read these settings.
    QFile::remove(file);
}

TEST_F(OlderWindow, APagesFullScreenIsTheWindows)
{
    build();
    showWindow();
    records.take();
    PTevCefView *home = homeView();
    // The signal is emitted by hand, as the view would do for a page that asks for full screen.
    // The window then changes state and posts the same record as for its own button.
    emit home->fullscreenModeChanged(true);
    ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }, 3000));
    QList<UsageRecord> made = records.take();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].action, QStringLiteral("windowNormal"));

    emit home->fullscreenModeChanged(true); // already full screen: nothing
    EXPECT_TRUE(records.take().isEmpty());
    emit home->fullscreenModeChanged(false);
    ASSERT_TRUE(waitUntil([&] { return !window->isFullScreen(); }, 3000));
    made = records.take();
    ASSERT_EQ(made.size(), 1);
    // As with the button, the record names the state that ended, not the normal one that begins.
    EXPECT_EQ(made[0].action, QStringLiteral("windowMaximized"));
    emit home->fullscreenModeChanged(false); // not full screen: nothing
    EXPECT_TRUE(records.take().isEmpty());
}

