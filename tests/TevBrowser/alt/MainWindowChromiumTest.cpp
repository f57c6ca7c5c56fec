// The alternative main window built for real: its form per locale, what construction sets up
// (registry, channel, tool windows, first tab, region choice), dragging, and the quit.
#include "MainWindowTestSupport.h"

#include "PBrowserUtil.h"
#include "PIpcPipeModule.h"
#include "ScreenPixels.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

using namespace alttest;
using Access = MainWindowTestAccess;

namespace {

// Finds a widget by its object name anywhere below the window; T defaults to QWidget, for checks
// that need no more than visibility or a tooltip. EXPECT is used because gtest's ASSERT macros
// compile only in functions returning void, so a missing name is reported and null is returned.
template<class T = QWidget> T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Adds nothing to the fixture but gives the suite its name. Tests either call build() and work on
// the fixture's window, or construct a local MainWindow when they need a different start state for
// each case.
class MainWindowTest : public MainWindowFixture
{
};

TEST_F(MainWindowTest, ConstructionRegistersTheWindowAndOpensThePortalTab)
{
    build();
    MainWindow &w = *window;
    EXPECT_EQ(MainWindow::instance, &w);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), &w);
    EXPECT_EQ(PIpcPipeModule::mainWindowSender(), &w);
    EXPECT_EQ(w.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(w.minimumSize(), QSize(1260, 777));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TevBrowser"));

    // The first tab: the home tab on the portal host, selected, its launch page shown.
    const QList<PBrowserTabItemX *> tabs = Access::tabs(w);
    // Fatal on purpose: the lines below index tabs[0], which is valid only once the size is known
    // to be 1.
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0]->type, PBrowserTabItemX::HomeTab);
    EXPECT_EQ(tabs[0]->url, portalHost());
    EXPECT_EQ(tabs[0]->text(), PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab));
    EXPECT_EQ(Access::currentTab(w), tabs[0]);
    EXPECT_TRUE(tabs[0]->isSelected());
    EXPECT_EQ(Access::view(w, tabs[0]), nullptr) << "the home tab's view is in no map";
    auto *center = child<QStackedWidget>(w, "stackedWidget_centerRegion");
    EXPECT_EQ(center->currentWidget(), child(w, "stackedWidget_centerRegionPage1"));
    // The home tab's view cannot be looked up by tab, as the check above shows, so the page count
    // is what proves it was created: one launch page plus one view makes 2.
    EXPECT_EQ(center->count(), 2) << "the launch page and the home tab's view";
    EXPECT_EQ(child<QStackedWidget>(w, "stackedWidget_centralRegion")->currentWidget(),
              child(w, "page_main"));

    // Hidden at construction; the unread count replaces the form's "43".
    for (const char *name : { "pemmoPushButton", "msgBell", "msgCircle", "checkBox_WMSAccount",
                              "widget_favorites", "widget_appIcon", "widget_appIcon_container" })
        EXPECT_TRUE(child(w, name)->isHidden()) << name;
    EXPECT_EQ(child<QLabel>(w, "msgCircle")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLineEdit>(w, "addressEdit")->placeholderText(),
              QStringLiteral("Type a mendra URL"));
    // isVisible() is true only when every ancestor is shown too, so these checks also depend on
    // the window itself being on show. The isHidden() checks above look at the widget's own state
    // instead.
    for (const char *name : { "widget_appIcon_wms", "widget_appIcon_wms_sg", "widget_appIcon_wms_ru" })
        EXPECT_TRUE(child(w, name)->isVisible()) << name;

    // Ten parentless tool windows, hidden; a second initFloatWindow makes none.
    const QList<QWidget *> tools = Access::toolWindows(w);
    ASSERT_EQ(tools.size(), 10);
    for (QWidget *tool : tools) {
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->parentWidget(), nullptr);
        EXPECT_FALSE(tool->isVisible());
    }
    // Two comparisons cover the second call: the same pointers in the list mean no tool window was
    // replaced, and the same number of top-level widgets means none was created outside the list.
    const int topLevels = QApplication::topLevelWidgets().size();
    w.initFloatWindow();
    EXPECT_EQ(Access::toolWindows(w), tools);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevels);

    // The registration addresses follow the environment; the start-up records.
    EXPECT_EQ(Access::registerUrl(w), warehouseServer().url("/device/register"));
    EXPECT_EQ(Access::unregisterUrl(w), warehouseServer().url("/device/unRegister"));
    EXPECT_EQ(Records::withAction(QStringLiteral("browserInit")).size(), 1);
    // This record may arrive after construction has returned, so the test waits up to 3 seconds
    // for it, whereas browserInit above must already be there.
    ASSERT_TRUE(tevtest::waitUntil(
        [] { return !Records::withAction(QStringLiteral("startupTime")).isEmpty(); }, 3000));
    const Pairs startup = Records::withAction(QStringLiteral("startupTime")).first();
    // The whole list is compared, so a change in the order of the pairs, or an additional pair,
    // fails as well as a changed value.
    EXPECT_EQ(startup,
              (Pairs{ { "businessType", "0" }, { "timecost", "0" }, { "action", "startupTime" },
                      { "status", "0" }, { "errorLevel", "TRACE" }, { "errorDescription", "0" } }));
}

TEST_F(MainWindowTest, RegionChoiceFollowsTheStoredTag)
{
    // The last three rows are the fallback: no value, an unknown tag and a tag in the wrong case
    // all select China. "sg" checks Singapore but "SG" checks China, so the comparison is
    // case-sensitive.
    const struct
    {
        const char *tag; // nullptr: no value
        const char *checked;
    } cases[] = {
        { "cn", "radioButton_china" }, { "sg", "radioButton_singapore" },
        { "ru", "radioButton_russia" }, { nullptr, "radioButton_china" },
        { "xx", "radioButton_china" },  { "SG", "radioButton_china" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag ? c.tag : "(none)");
        // Each case must start without a stored tag. Otherwise the row with no value would still
        // find the "ru" written by the row before it and check Russia instead of China.
        clearSettings();
        if (c.tag)
            writeSetting(QStringLiteral("/BaseInfo/Tag"), QString::fromLatin1(c.tag));
        // Built after the setting is written, because the choice is expected to be in place as
        // soon as the constructor returns.
        MainWindow w(nullptr);
        // All three buttons are checked in every case, so a second checked button fails too: for
        // "sg" the expected states are false, true, false.
        for (const char *name : { "radioButton_china", "radioButton_singapore", "radioButton_russia" })
            EXPECT_EQ(child<QRadioButton>(w, name)->isChecked(), qstrcmp(name, c.checked) == 0)
                << name;
        // The tool windows have no parent, so Qt's parent-child deletion does not free them with
        // the window. They are deleted here while the window can still list them.
        qDeleteAll(Access::toolWindows(w));
    }
}

// The form's texts in English and Chinese (the Russian file repeats most of the English).
TEST_F(MainWindowTest, FormTextsPerLocale)
{
    // A null locale installs no translator and so checks the source texts. An English text in
    // another locale's row, such as "Not generated" under zh_CN, is the expected result there.
    const struct
    {
        const char *locale;
        // Held as UTF-8 bytes and decoded with fromUtf8 when compared, since the rows include
        // Chinese and Cyrillic.
        QList<QPair<const char *, const char *>> texts;   // object name, text
        QList<QPair<const char *, const char *>> tooltips;
    } cases[] = {
        { nullptr,
          { { "checkBox_WMSAccount", "WMS Account" }, { "radioButton_china", "China" },
            { "radioButton_russia", "Russia" }, { "label_WMS", "China" },
            { "label_WMS_sg", "Singapore" }, { "label_WMS_ru", "Russia" },
            { "label_WMS_detail", "WMS" }, { "label_LMT__detail", "Warehouse Working Platform" },
            { "label_lumet", "TMS" }, { "label_more", "More" }, { "label_brenno", "Brenno" },
            { "yomaLabel", "YOMA:" }, { "yomaEdit", "Not generated" } },
          { { "pushButton_back", "Back" }, { "pushButton_scanner", "Sanner status" },
            { "pushButton_favorites", "Favorites" }, { "pushButton_moreinfo", "Other tools" },
            { "pushButton_netDiag", "Network diagnosis" }, { "pushButton_Close", "Close window" } } },
        { "zh_CN",
          { { "checkBox_WMSAccount", "Tarsu账号" }, { "radioButton_china", "中国" },
            { "radioButton_russia", "俄罗斯" }, { "label_WMS", "中国" },
            { "label_WMS_sg", "新加坡" }, { "label_WMS_ru", "俄罗斯" },
            { "label_WMS_detail", "Tarsu" }, { "label_LMT__detail", "仓内工作平台" },
            { "label_lumet", "Dorvat" }, { "label_more", "More" },
            { "label_BRN_detail", "落地配工作平台" }, { "yomaEdit", "Not generated" } },
          { { "pushButton_back", "后退" }, { "pushButton_scanner", "扫描仪状态" },
            { "pushButton_favorites", "搜藏夹" }, { "pushButton_moreinfo", "其他工具" },
            { "pushButton_netDiag", "网络诊断" }, { "pushButton_Close", "关闭窗口" } } },
        { "ru_RU",
          { { "radioButton_china", "Китай" }, { "label_WMS_sg", "Сингапур" },
            { "label_WMS_detail", "WMS" } },
          { { "pushButton_back", "Back" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale ? c.locale : "en");
        // Declared before the window, so it outlives it. It must also be installed before the
        // window is constructed, because a text is translated at the moment it is looked up.
        QTranslator translator;
        std::unique_ptr<QLocale> savedLocale;
        if (c.locale) {
            ASSERT_TRUE(translator.load(QStringLiteral(":/language/i18n/TevBrowser_%1.qm")
                                            .arg(QLatin1String(c.locale))));
            QCoreApplication::installTranslator(&translator);
            // A default-constructed QLocale copies the current default, so it has to be taken
            // before setDefault() replaces that.
            savedLocale.reset(new QLocale);
            QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        }
        MainWindow w(nullptr);
        for (const auto &t : c.texts) {
            // findChild returns null when the name belongs to a widget of another type, so a name
            // that is no label is tried as a button. QAbstractButton covers check boxes and radio
            // buttons as well as push buttons, and child() reports a name that is neither.
            if (auto *label = w.findChild<QLabel *>(QLatin1String(t.first)))
                EXPECT_EQ(label->text(), QString::fromUtf8(t.second)) << t.first;
            else
                EXPECT_EQ(child<QAbstractButton>(w, t.first)->text(), QString::fromUtf8(t.second))
                    << t.first;
        }
        for (const auto &t : c.tooltips)
            EXPECT_EQ(child(w, t.first)->toolTip(), QString::fromUtf8(t.second)) << t.first;
        qDeleteAll(Access::toolWindows(w));
        if (c.locale) {
            // Translator and default locale are process-wide. Both are undone before the next
            // case, which would otherwise begin with this one's language.
            QCoreApplication::removeTranslator(&translator);
            QLocale::setDefault(*savedLocale);
        }
    }
}

TEST_F(MainWindowTest, HeaderDragMovesTheWindowAndHidesTheToolWindows)
{
    build();
    MainWindow &w = *window;
    w.move(50, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QList<QWidget *> tools = Access::toolWindows(w);
    // Two of the tool windows are shown first, since they are hidden after construction and the
    // press would otherwise have nothing to hide.
    tools[0]->show();
    tools[2]->show();
    QWidget *header = child(w, "widget_header");
    // The point lies in the header but is converted to window coordinates, because the events
    // below are sent to the window and not to the header widget.
    const QPoint start = header->mapTo(&w, QPoint(600, 24));
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_FALSE(tools[0]->isVisible());
    EXPECT_FALSE(tools[2]->isVisible());
    const QPoint origin = w.pos();
    // Carries the local and the global position, both moved by (30, 20), and names the left button
    // as still held. The window must then move by that same offset: from (50, 40) it would go to
    // (80, 60).
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 20), w.mapToGlobal(start) + QPoint(30, 20),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_EQ(w.pos(), origin + QPoint(30, 20));
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 20));
}

// The quit question: No keeps everything; Yes records the quit and asks for the terminate path.
TEST_F(MainWindowTest, QuitQuestion)
{
    build();
    MainWindow &w = *window;
    // Attached before the first close() so that the count covers both answers: 0 after No, 1 after
    // Yes.
    QSignalSpy terminate(&w, &MainWindow::terminateRequested);
    // Each question is answered once its text, icon and buttons show on the screen.
    QMessageBox::StandardButton answer = QMessageBox::No;
    // close() does not return until the question is answered, so the click has to come from this
    // watch. The three callables pick out the message box, list the parts that must be drawn, and
    // press the button.
    tevtest::ModalWatch question(
        [](QWidget *window) { return qobject_cast<QMessageBox *>(window) != nullptr; },
        &tevtest::messageBoxParts,
        [&](QWidget *window) {
            // answer is captured by reference, so assigning Yes further down changes which button
            // the second question gets without setting up another watch.
            static_cast<QMessageBox *>(window)->button(answer)->click();
            return true;
        },
        QStringLiteral("QuitQuestion"));

    // QWidget::close() returns false when the close event is ignored, which is how No shows itself
    // to the caller.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(question.seen(), 1);
    EXPECT_EQ(question.drawn(), 1) << "the question was not on the screen";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Records::withAction(QStringLiteral("quit")).isEmpty());
    EXPECT_TRUE(LogLines::containing(QStringLiteral("application close")).isEmpty());
    EXPECT_EQ(terminate.count(), 0);

    answer = QMessageBox::Yes;
    EXPECT_TRUE(w.close());
    // The watch counts over its whole life, so 2 here means one further question since the first.
    EXPECT_EQ(question.drawn(), 2) << "the question was not on the screen";
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(terminate.count(), 1);
    const QList<Pairs> quits = Records::withAction(QStringLiteral("quit"));
    ASSERT_EQ(quits.size(), 1);
    // Five pairs in a fixed order. The elapsed time differs from run to run, so for timecost only
    // the key is compared; its value is then required to equal errorDescription, as in "1234" and
    // "1234".
    const Pairs &quit = quits[0];
    ASSERT_EQ(quit.size(), 5);
    EXPECT_EQ(quit[0], qMakePair(QStringLiteral("businessType"), QStringLiteral("0")));
    EXPECT_EQ(quit[1].first, QStringLiteral("timecost"));
    EXPECT_EQ(quit[2], qMakePair(QStringLiteral("action"), QStringLiteral("quit")));
    EXPECT_EQ(quit[3], qMakePair(QStringLiteral("status"), QStringLiteral("0")));
    EXPECT_EQ(quit[4].first, QStringLiteral("errorDescription"));
    EXPECT_EQ(quit[4].second, quit[1].second) << "the same milliseconds, as int and as text";
    EXPECT_EQ(LogLines::containing(QStringLiteral("application close")).size(), 1);
}

// At the application's quit the unregistration is sent with the current user id (empty before
// any sign-in), after the records; a server that never answers holds the quit only to its bound.
TEST_F(MainWindowTest, QuitUnregistersWithinItsBound)
{
    build();
    MainWindow &w = *window;
    tevtest::TestHttpReply silent;
    silent.noAnswer = true;
    const QByteArray unregister = "/device/unRegister";

    // Answered: the unregistration arrives with an empty user id.
    warehouseServer().setReply(unregister, tevtest::TestHttpReply::text(200, "{}"));
    QElapsedTimer clock;
    clock.start();
    w.onAboutToQuit();
    EXPECT_LT(clock.elapsed(), 3000);
    // Checked with no wait in between: the request must have reached the server by the time
    // onAboutToQuit() returns.
    ASSERT_EQ(warehouseServer().requestCount(unregister), 1);
    const QByteArray body = warehouseServer().requests(unregister).first().body;
    EXPECT_TRUE(body.contains("\"userId\":\"\"")) << body.constData();
    EXPECT_EQ(LogLines::containing(QStringLiteral("OnAboutToQuit...")).size(), 1);
    EXPECT_EQ(LogLines::containing(QStringLiteral(" device register success, ")).size(), 1);
}

TEST_F(MainWindowTest, QuitAgainstASilentServerEndsWithinItsBound)
{
    // The bound is a static shared by the whole process, so the old value is kept and put back at
    // the end.
    const int savedBound = MainWindow::QuitBoundMs;
    MainWindow::QuitBoundMs = 2500;
    build();
    MainWindow &w = *window;
    tevtest::TestHttpReply silent;
    silent.noAnswer = true;
    warehouseServer().setReply("/device/register", silent);
    warehouseServer().setReply("/device/unRegister", silent);

    // Two registrations hang in the pool (they take both its threads) and a third waits.
    Access::setUserId(w, QStringLiteral("u1"));
    auto &pool = Access::registerPool(w);
    ASSERT_TRUE(pool.post(Access::registerUrl(w), QStringLiteral("u1")));
    ASSERT_TRUE(pool.post(Access::registerUrl(w), QStringLiteral("u2")));
    // Both posts must have reached the server before the quit starts. One still queued at that
    // point would not be in flight, and the counts of dropped and aborted requests below would no
    // longer be certain.
    ASSERT_TRUE(warehouseServer().waitForRequests(2));
    QElapsedTimer clock;
    clock.start();
    w.onAboutToQuit();
    const qint64 quit = clock.elapsed();
    // With the bound at 2500 ms, the quit has to end in under 3000 ms although no request is ever
    // answered.
    EXPECT_LT(quit, MainWindow::QuitBoundMs + 500);
    // The two outcomes are logged differently: the unregistration, which found no free thread, is
    // dropped, while the two registrations in flight are aborted. Together they account for all
    // three requests.
    const QStringList dropped = LogLines::containing(QStringLiteral("device register dropped"));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_TRUE(dropped[0].contains(QStringLiteral("/device/unRegister"))) << dropped[0].toStdString();
    EXPECT_EQ(LogLines::containing(QStringLiteral("device register aborted")).size(), 2);
    // Destroying the window must not wait for the hanging requests a second time, so it gets its
    // own limit of one second.
    clock.restart();
    window.reset();
    EXPECT_LT(clock.elapsed(), 1000) << "nothing left for the window's end";
    MainWindow::QuitBoundMs = savedBound;
    // The server is shared by the alt tests, so both paths get an answering reply again; left
    // silent, they would stall later tests.
    warehouseServer().setReply("/device/register", tevtest::TestHttpReply::text(200, "{}"));
    warehouseServer().setReply("/device/unRegister", tevtest::TestHttpReply::text(200, "{}"));
}

TEST_F(MainWindowTest, ScreenshotsInEnglishAndChinese)
{
    const QString folder = qEnvironmentVariable("TEV_SCREENSHOT_DIR");
    // Produces pictures and checks little, so it runs only when a target folder is given.
    if (folder.isEmpty())
        GTEST_SKIP() << "TEV_SCREENSHOT_DIR not set";
    for (const char *locale : { "en", "zh_CN" }) {
        QTranslator translator;
        if (qstrcmp(locale, "en") != 0) {
            ASSERT_TRUE(translator.load(QStringLiteral(":/language/i18n/TevBrowser_zh_CN.qm")));
            QCoreApplication::installTranslator(&translator);
            QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        }
        const int hide = MainWindow::BreathLightHideMs;
        // One minute outlasts the waits of 1500 and 500 ms below, so a hide timed by this value
        // does not fall before the last picture.
        MainWindow::BreathLightHideMs = 60000;
        build();
        window->move(0, 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The condition is never true, so this simply lets the event loop run for the full 1500 ms
        // and the window settle.
        tevtest::waitUntil([] { return false; }, 1500);
        window->grab().save(folder + QStringLiteral("/MainWindow-%1.png").arg(QLatin1String(locale)));
        // Two page tabs and an abnormal printer with its tip, on the whole screen.
        window->addBrowser(QStringLiteral("about:blank"), PBrowserTabItemX::PageTab,
                           QStringLiteral("Page one"), false);
        window->addBrowser(QStringLiteral("about:blank"), PBrowserTabItemX::PageTab,
                           QStringLiteral("Page two"), false);
        window->ParseStatusMessageDetail(QStringLiteral(
            "{\"businessType\":1,\"status\":1,\"errorDescription\":\"paper jam\"}"));
        tevtest::waitUntil([] { return false; }, 500);
        // Window id 0 stands for the whole screen, so separate top-level windows are included,
        // which window->grab() above would leave out.
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/MainWindow-status-%1.png").arg(QLatin1String(locale)));
        MainWindow::BreathLightHideMs = hide;
        // In the "en" round the translator was never installed and this call merely returns false,
        // so both rounds can share the same clean-up.
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // The list is taken while the window still exists, since the accessor needs it, and the
        // parentless tool windows are deleted once the window is gone.
        const QList<QWidget *> tools = Access::toolWindows(*window);
        window.reset();
        qDeleteAll(tools);
        // The next round gets a fresh companion. ServerName is set again from the new object's
        // path, so that the next window does not look for the one just destroyed.
        companion.reset(new FakeCompanion);
        PIpcPipeModule::ServerName = companion->path();
    }
}

} // namespace
