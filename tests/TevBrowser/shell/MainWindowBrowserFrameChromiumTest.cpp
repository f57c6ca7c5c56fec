// The main window's frame: form, sizing, relayout on resize, dragging, double click, keys,
// hiding on close, and the window-state changes with their usage records.
#include "MainWindowBrowser.h"
#include "PDropShadow.h"

#include "PKruLogger.h"
#include "PlatformWindow.h"

#include "DebugCapture.h"
#include "EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <functional>

// Gives the resize test the window's m_tabHolder. It stands outside the unnamed namespace, so a
// friend declaration in another file can refer to this same type.
struct MainWindowBrowserTestAccess
{
    static QWidget *tabHolder(MainWindowBrowser &w) { return w.m_tabHolder; }
};

namespace {

// The form's widgets, found by their object names.
struct Form
{
    // Keeps a reference only, so the window must outlive the form. Lookups are made anew on each
    // call, which lets tests build a Form on the spot.
    explicit Form(QWidget &w) : window(w) {}
    template<class T = QWidget> T *get(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        // A missing widget fails the test but does not stop it, and null is still returned;
        // callers that use the result directly depend on the name being right.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton *button(const char *name) const { return get<QPushButton>(name); }
    QWidget &window;
};

using Pairs = QList<QPair<QString, QString>>;

// Guards posts, which capturePost fills and takePosts empties, so the two may run on different
// threads.
QMutex postsLock;
QList<Pairs> posts;

// Stands in for the log producer's post: what reaches it, decoded.
int32_t capturePost(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                    const char *const *values, const size_t *valueLengths, int)
{
    // Keeps every pair, common fields included; stateRecords cuts those off later. The lengths are
    // passed on explicitly, so the strings need no terminating zero.
    Pairs pairs;
    for (int i = 0; i < pairCount; ++i)
        pairs << qMakePair(QString::fromUtf8(keys[i], int(keyLengths[i])),
                           QString::fromUtf8(values[i], int(valueLengths[i])));
    QMutexLocker locker(&postsLock);
    posts << pairs;
    return 0;
}

// Hands over what was posted since the last call and empties the list in the same locked step.
// Tests also call it just to discard records written during their preparation.
QList<Pairs> takePosts()
{
    QMutexLocker locker(&postsLock);
    QList<Pairs> taken = posts;
    posts.clear();
    return taken;
}

// A window-state usage record: its own pairs, after the common fields.
struct StateRecord
{
    QString action;
    // -1 marks a key that was not in the record, which a real duration of 0 could not be confused
    // with.
    qint64 duration = -1;
    qint64 timestamp = -1;
    Pairs own;
};

// Turns the waiting posts into records and uses them up: a second call sees only what was posted
// after the first. Posts without an "action" key are not counted, so an empty result does not mean
// that nothing was posted.
QList<StateRecord> stateRecords()
{
    QList<StateRecord> records;
    for (const Pairs &pairs : takePosts()) {
        StateRecord record;
        int actionAt = -1;
        // The first "action" marks where the common fields end. With the keys a, b, action,
        // function it stands at 2, and own starts there.
        for (int i = 0; i < pairs.size(); ++i) {
            if (pairs[i].first == QLatin1String("action")) {
                actionAt = i;
                break;
            }
        }
        if (actionAt < 0)
            continue;
        record.own = pairs.mid(actionAt);
        // Keys other than these three stay in own only. If a key occurred twice, the later value
        // would win.
        for (const auto &pair : record.own) {
            if (pair.first == QLatin1String("action"))
                record.action = pair.second;
            else if (pair.first == QLatin1String("duration"))
                record.duration = pair.second.toLongLong();
            else if (pair.first == QLatin1String("timestamp"))
                record.timestamp = pair.second.toLongLong();
        }
        records << record;
    }
    return records;
}

enum class State { Normal, Maximized, FullScreen };

// Full screen is asked first because Qt keeps it and maximised as separate flags that may both be
// set. A minimised window without either counts as Normal.
State stateOf(const QWidget &w)
{
    if (w.isFullScreen())
        return State::FullScreen;
    if (w.isMaximized())
        return State::Maximized;
    return State::Normal;
}

const char *name(State s)
{
    switch (s) {
    case State::Normal:
        return "normal";
    case State::Maximized:
        return "maximized";
    default:
        return "full screen";
    }
}

class MainWindowBrowserFrame : public ::testing::Test
{
protected:
    // Runs once for the whole suite, ahead of the first test. The post function goes in before
    // createLogItems so that whatever this first record posts lands in the test's list.
    static void SetUpTestSuite()
    {
        // The first record reads the device properties once; keep that out of every duration.
        PKruLogger::setPostFunction(&capturePost);
        PKruLogger::createLogItems();
    }
    // Takes the function out again so that later suites do not post into this file's list.
    static void TearDownTestSuite() { PKruLogger::setPostFunction(nullptr); }

    void SetUp() override
    {
        // Installed again for each test, so none depends on what the one before left behind; stale
        // posts are then thrown away.
        PKruLogger::setPostFunction(&capturePost);
        takePosts();
    }
    void TearDown() override { takePosts(); }

    void showWindow(MainWindowBrowser &window)
    {
        window.show();
        // ASSERT leaves only this helper, not the calling test: if the window is never exposed,
        // the failure is recorded and the test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }


    static void doubleClick(QWidget *widget, Qt::MouseButton button)
    {
        QTest::mouseDClick(widget, button, Qt::NoModifier, QPoint(widget->width() / 2, 5));
    }

    static void keyRelease(QWidget &window, int key)
    {
        // Only the release is sent, with no press before it, so the window has to act on key
        // release. sendEvent delivers at once, which lets callers check the state on the next
        // line.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
    }

    // A press and a move with the left button held, delivered to the widget as the window
    // system would (unhandled events travel on to the parents).
    static void drag(QWidget *widget, const QPoint &from, const QPoint &by)
    {
        // Taken once, before the press. The window may move during the drag, and mapping the same
        // local point again would then give a shifted position.
        const QPoint global = widget->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        // A move names no button that changed, but lists the left one as held; a handler can tell
        // a drag from plain hovering by that.
        QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
};

TEST_F(MainWindowBrowserFrame, FormNamesSizesAndLooks)
{
    // The window is never shown here, so all sizes below are those the construction alone has set
    // up.
    MainWindowBrowser window;
    const Form form(window);
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindowBrowser"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("TevBrowser"));
    EXPECT_EQ(window.minimumSize(), QSize(780, 400));
    EXPECT_EQ(window.size(), QSize(1270, 777));
    // No toolkit flags of its own: the frame is taken away by the platform layer.
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);

    EXPECT_EQ(form.get("widgetBg")->geometry(), QRect(0, 0, 1270, 777));
    EXPECT_EQ(form.get("widgetBg")->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(form.get<QStackedWidget>("container")->geometry(), QRect(0, 49, 1270, 777 - 49));
    EXPECT_EQ(form.get<QStackedWidget>("container")->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    // The form's two empty pages, then the home tab's page view.
    EXPECT_EQ(form.get<QStackedWidget>("container")->count(), 3);
    EXPECT_EQ(form.get("topHeaderWidget")->height(), 49);
    EXPECT_EQ(form.get("leftContainer")->size(), QSize(130, 48));
    EXPECT_EQ(form.get("rightContainer")->size(), QSize(280, 48));

    // The panel's shadow lies beneath it, never as a graphics effect over the page views.
    EXPECT_EQ(form.get("widgetBg")->graphicsEffect(), nullptr);
    // Only direct children are searched: the shadow has to be a child of centralwidget itself, and
    // one placed inside widgetBg would not be found.
    auto *shadow = form.get("centralwidget")->findChild<PDropShadow *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->shape(), form.get("widgetBg"));
    EXPECT_EQ(shadow->offset(), QPointF(2.0, 2.0));
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 100));
    EXPECT_EQ(shadow->blurRadius(), 20);

    // No translator is installed in this test, so the tool tips are the untranslated source texts,
    // some English and some Chinese.
    const struct
    {
        QPushButton *button;
        QRect geometry;
        QString toolTip;
    } buttons[] = {
        { form.button("pushButton_back"), { 5, 13, 25, 25 }, "Back" },
        { form.button("pushButton_forward"), { 53, 13, 25, 25 }, "Forward" },
        { form.button("pushButton_refresh"), { 101, 13, 25, 25 }, "Refresh" },
        { form.button("pushButton_light"), { 0, 11, 30, 30 }, "呼吸灯" },
        { form.button("pushButton_setting"), { 40, 10, 30, 30 }, "配置" },
        { form.button("pushButton_ovari"), { 84, 10, 31, 31 }, "有问题就上Halvi" },
        { form.button("pushButton_message"), { 125, 11, 26, 26 }, "消息" },
        { form.button("pushButton_minimize"), { 180, 12, 24, 24 }, "Minimize" },
        { form.button("pushButton_maximize"), { 220, 16, 16, 16 }, "Full Screen" },
        { form.button("pushButton_close"), { 260, 16, 16, 16 }, "Close" },
    };
    for (const auto &b : buttons) {
        // Names the button in each failure message, as the checks below are shared by all rows.
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(b.button->text(), QString());
        EXPECT_EQ(b.toolTip, b.button->toolTip());
        // The assistant and message buttons follow the sign-in state; the others keep their place.
        if (b.button != form.button("pushButton_light") && b.button != form.button("pushButton_setting")) {
            // Not reached for pushButton_light and pushButton_setting, so the rectangles in their
            // rows are not compared.
            EXPECT_EQ(b.button->geometry(), b.geometry);
        }
    }
    EXPECT_EQ(form.get<QLabel>("label")->geometry(), QRect(162, 9, 1, 30));
    EXPECT_EQ(form.get<QLabel>("label")->text(), QString());
    EXPECT_EQ(form.get("browserTabListWidget")->toolTip(), QString());
    // The navigation buttons are raised forward, refresh, back: back lies on top.
    const QObjectList order = form.get("leftContainer")->children();
    // Qt paints siblings in the order of the child list, and raising one moves it to the end; a
    // higher index therefore lies further on top.
    EXPECT_LT(order.indexOf(form.button("pushButton_forward")), order.indexOf(form.button("pushButton_refresh")));
    EXPECT_LT(order.indexOf(form.button("pushButton_refresh")), order.indexOf(form.button("pushButton_back")));
}

TEST_F(MainWindowBrowserFrame, ToolTipsAreTranslated)
{
    const struct
    {
        const char *locale;
        QStringList tips; // close, minimize, maximize, back, forward, refresh
    } cases[] = {
        { "zh_CN", { "关闭", "最小化", "全屏", "后退", "前进", "刷新" } },
        { "ru_RU", { "Close", "Minimize", "Full Screen", "Back", "Forward", "Refresh" } },
    };
    // Each round has its own translator and window. The translator is installed before the window
    // is built, since the tool tips under test are read straight after construction.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/language/i18n/TevBrowser_%1.qm")
                                        .arg(QLatin1String(c.locale))));
        QApplication::installTranslator(&translator);
        MainWindowBrowser window;
        const Form form(window);
        const QStringList tips = { form.button("pushButton_close")->toolTip(),
                                   form.button("pushButton_minimize")->toolTip(),
                                   form.button("pushButton_maximize")->toolTip(),
                                   form.button("pushButton_back")->toolTip(),
                                   form.button("pushButton_forward")->toolTip(),
                                   form.button("pushButton_refresh")->toolTip() };
        // The Russian file has to load, yet the expected tips are the English source texts.
        EXPECT_EQ(tips, c.tips);
        // This text is the same in both languages.
        EXPECT_EQ(form.button("pushButton_light")->toolTip(), QStringLiteral("呼吸灯"));
        QApplication::removeTranslator(&translator);
    }
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(":/language/i18n/TevBrowser_zh_CN.qm")));
    // A new window does not show this text in the tips above, so it is looked up directly in the
    // translation file, without a window.
    EXPECT_EQ(zh.translate("MainWindowBrowser", "Restore"), QStringLiteral("向下还原"));
}

// Centred on the primary screen's working area, not on the whole desktop.
TEST_F(MainWindowBrowserFrame, CentredOnThePrimaryScreensWorkingArea)
{
    MainWindowBrowser window;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a working area of 1920 x 1080 at the origin that is (1920 - 1270) / 2 = 325 and (1080 -
    // 777) / 2 = 151, the half pixel cut off by integer division.
    EXPECT_EQ(window.pos(), QPoint(area.x() + (area.width() - 1270) / 2,
                                   area.y() + (area.height() - 777) / 2));
}

// The frame's traces go to the debug output (the console), whatever the log level.
TEST_F(MainWindowBrowserFrame, TracesGoToTheDebugOutput)
{
    // Must exist before the window, because the deskrect traces are written while it is built.
    // Each trace is expected exactly once.
    DebugCapture debug;
    MainWindowBrowser window;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(debug.matching(QStringLiteral("deskrect.width %1").arg(area.width())).size(), 1);
    EXPECT_EQ(debug.matching(QStringLiteral("deskrect.height %1").arg(area.height())).size(), 1);
    showWindow(window);
    window.recoveryWindowSize();
    EXPECT_EQ(debug.matching(QStringLiteral("showWindowNormal")).size(), 1);
    window.winMinimize();
    EXPECT_EQ(debug.matching(QStringLiteral("winMinimize")).size(), 1);
}

TEST_F(MainWindowBrowserFrame, ResizeLaysTheHeaderAndPageStackOutAgain)
{
    MainWindowBrowser window;
    showWindow(window);
    const Form form(window);
    QWidget *holder = MainWindowBrowserTestAccess::tabHolder(window);
    // Connected by signature text, so a wrong signal name shows up only at run time, as a spy that
    // stays empty.
    QSignalSpy stripResized(form.get("browserTabWidget"), SIGNAL(resized(int, int)));

    const struct
    {
        QSize requested;
        QSize size;
    } cases[] = {
        { { 780, 400 }, { 780, 400 } }, { { 500, 300 }, { 780, 400 } },
        { { 1270, 777 }, { 1270, 777 } }, { { 1100, 700 }, { 1100, 700 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested.width() << "x" << c.requested.height());
        stripResized.clear();
        // Read before the resize. The second row asks for 500 x 300, is held at the minimum of 780
        // x 400 and so leaves the window as the first row made it; no signal may come then.
        const bool changes = window.size() != c.size;
        window.resize(c.requested);
        // Everything below is worked out from this size, so a wrong one ends the test here.
        ASSERT_EQ(window.size(), c.size);
        const int w = c.size.width();
        const int h = c.size.height();
        // The tab strip gets what the left container (130) and the right one (280) leave: 1100 -
        // 130 - 280 = 690 in the last row.
        const int strip = w - 130 - 280;
        EXPECT_EQ(form.get("widgetBg")->size(), c.size);
        EXPECT_EQ(form.get("topHeaderWidget")->width(), w);
        EXPECT_EQ(holder->size(), QSize(strip, form.get("browserTabWidget")->height()));
        EXPECT_EQ(form.get("browserTabListWidget")->width(), strip);
        EXPECT_EQ(form.get<QStackedWidget>("container")->geometry(), QRect(0, 49, w, h - 49));
        // The strip announces its new width, which lays the tabs out again.
        EXPECT_EQ(stripResized.isEmpty(), !changes);
    }
    // The minimum size leaves a strip of 780 - 130 - 280 pixels.
    window.resize(780, 400);
    EXPECT_EQ(holder->width(), 370);
}

TEST_F(MainWindowBrowserFrame, CloseOnlyHides)
{
    MainWindowBrowser window;
    showWindow(window);
    // A QPointer turns null when its widget is deleted, which lets the check further down prove
    // that closing kept the form alive.
    QPointer<QWidget> header = Form(window).get("topHeaderWidget");
    QTest::mouseClick(Form(window).button("pushButton_close"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    showWindow(window);
    // close() returns true when the window accepts the event, so hiding must not be done by
    // refusing to close.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_FALSE(header.isNull());
    showWindow(window);
    EXPECT_TRUE(window.isVisible());
    // Closing and showing again are not state changes in the usage records.
    EXPECT_TRUE(stateRecords().isEmpty());
}

TEST_F(MainWindowBrowserFrame, MinimiseButtonMinimises)
{
    MainWindowBrowser window;
    showWindow(window);
    QTest::mouseClick(Form(window).button("pushButton_minimize"), Qt::LeftButton);
    EXPECT_TRUE(window.isMinimized());
    // Minimising writes no record either, although the window's state does change.
    EXPECT_TRUE(stateRecords().isEmpty());
}

// One step of the window-state table: what the user or the page does, the state it leads to and
// the record it writes ("" for none).
struct Step
{
    // Shown in failure messages only; steps are told apart by act, not by this text.
    const char *what;
    // Gets both the window and its form, so a step can click a widget or call the window directly;
    // each action uses just one of them.
    std::function<void(MainWindowBrowser &, const Form &)> act;
    State after;
    QString record;
};

// Clicks the button itself, which leads to full screen, while maxButtonSlot calls onMaxBtnClicked
// and leads to maximised.
const auto maximiseButton = [](MainWindowBrowser &, const Form &form) {
    QTest::mouseClick(form.button("pushButton_maximize"), Qt::LeftButton);
};
const auto headerDoubleClick = [](MainWindowBrowser &, const Form &form) {
    // The point (45, 5) misses the buttons: back ends before x = 30, forward begins at 53, and
    // their tops are at y = 13. The event can therefore travel up from the container to the
    // window.
    QTest::mouseDClick(form.get("leftContainer"), Qt::LeftButton, Qt::NoModifier, QPoint(45, 5));
};
// Same spot as headerDoubleClick, so the button pressed is the only difference between the two.
const auto rightDoubleClick = [](MainWindowBrowser &, const Form &form) {
    QTest::mouseDClick(form.get("leftContainer"), Qt::RightButton, Qt::NoModifier, QPoint(45, 5));
};
// Returns the action for the given direction, as the table needs steps without parameters of their
// own. onFullscreenModeChange is called directly, with no page involved.
const auto pageFullScreen = [](bool on) {
    return [on](MainWindowBrowser &w, const Form &) { w.onFullscreenModeChange(on); };
};
const auto key = [](int code) {
    // Repeats the fixture's keyRelease, because these actions are built outside the fixture and
    // cannot reach its protected helper.
    return [code](MainWindowBrowser &w, const Form &) {
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
    };
};
const auto maxButtonSlot = [](MainWindowBrowser &w, const Form &) {
    w.onMaxBtnClicked();
};

TEST_F(MainWindowBrowserFrame, WindowStateTableWithItsUsageRecords)
{
    // Except for the keys, which write nothing, a step into maximised or full screen writes
    // "windowNormal" and a step back to normal writes "windowMaximized". That holds even from
    // maximised to full screen. A step that leaves the state alone writes no record.
    const struct
    {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        { "maximise button",
          { { "button", maximiseButton, State::FullScreen, "windowNormal" },
            { "button", maximiseButton, State::Normal, "windowMaximized" },
            { "button", maximiseButton, State::FullScreen, "windowNormal" } } },
        { "maximise button from maximised",
          { { "double click", headerDoubleClick, State::Maximized, "windowNormal" },
            { "button", maximiseButton, State::Normal, "windowMaximized" } } },
        { "left double click",
          { { "double click", headerDoubleClick, State::Maximized, "windowNormal" },
            { "double click", headerDoubleClick, State::Normal, "windowMaximized" } } },
        { "double click in full screen",
          { { "button", maximiseButton, State::FullScreen, "windowNormal" },
            { "double click", headerDoubleClick, State::Normal, "windowMaximized" } } },
        { "right double click",
          { { "right double click", rightDoubleClick, State::Normal, "" } } },
        { "page full screen",
          { { "page on", pageFullScreen(true), State::FullScreen, "windowNormal" },
            { "page on again", pageFullScreen(true), State::FullScreen, "" },
            { "page off", pageFullScreen(false), State::Normal, "windowMaximized" },
            { "page off again", pageFullScreen(false), State::Normal, "" } } },
        { "page full screen from maximised",
          { { "double click", headerDoubleClick, State::Maximized, "windowNormal" },
            { "page off", pageFullScreen(false), State::Maximized, "" },
            { "page on", pageFullScreen(true), State::FullScreen, "windowNormal" },
            { "page off", pageFullScreen(false), State::Normal, "windowMaximized" } } },
        { "F11 and Escape",
          { { "Escape", key(Qt::Key_Escape), State::Normal, "" },
            { "F11", key(Qt::Key_F11), State::FullScreen, "" },
            { "F11", key(Qt::Key_F11), State::Normal, "" },
            { "F11", key(Qt::Key_F11), State::FullScreen, "" },
            { "Escape", key(Qt::Key_Escape), State::Normal, "" } } },
        { "Escape while maximised",
          { { "double click", headerDoubleClick, State::Maximized, "windowNormal" },
            { "Escape", key(Qt::Key_Escape), State::Maximized, "" } } },
        { "maximise slot",
          { { "slot", maxButtonSlot, State::Maximized, "windowNormal" },
            { "slot", maxButtonSlot, State::Normal, "windowMaximized" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case, so every first step starts from the normal state and no case
        // depends on the one before.
        MainWindowBrowser window;
        showWindow(window);
        // Drops whatever building and showing the window has posted, so the first step is judged
        // by its own record alone.
        takePosts();
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.what);
            step.act(window, Form(window));
            // EXPECT_EQ compares C strings by address. That works because name() returns the same
            // literal for equal states, and a failure then prints readable names rather than enum
            // numbers.
            EXPECT_EQ(name(stateOf(window)), name(step.after));
            // Read after every step, also when none is expected, so a stray record is blamed on
            // the step that wrote it.
            const QList<StateRecord> records = stateRecords();
            if (step.record.isEmpty()) {
                // value(0) gives an empty record when the list has none, where records[0] would be
                // out of range.
                EXPECT_TRUE(records.isEmpty()) << records.value(0).action.toStdString();
            } else {
                ASSERT_EQ(records.size(), 1);
                EXPECT_EQ(records[0].action, step.record);
            }
        }
    }
}

// "windowNormal" reports how long the window was normal, "windowMaximized" how long it was
// maximised or in full screen; the first counts from construction; F11 and Escape move neither
// clock.
TEST_F(MainWindowBrowserFrame, RecordsCarryTheDurationOfTheStateThatEnded)
{
    // The normal state begins somewhere in the construction.
    const qint64 building = QDateTime::currentMSecsSinceEpoch();
    MainWindowBrowser window;
    // The clock starts at an unknown moment between building and built, so the duration can only
    // be bounded. With building 1000, built 1050, before 1360 and after 1370 it must lie between
    // 1360 - 1050 = 310 and 1370 - 1000 = 370.
    const qint64 built = QDateTime::currentMSecsSinceEpoch();
    showWindow(window);
    // Gives the duration a floor of 300 ms that a clock started only at the click could not reach.
    QThread::msleep(300);
    takePosts();

    qint64 before = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(Form(window).button("pushButton_maximize"), Qt::LeftButton);
    qint64 after = QDateTime::currentMSecsSinceEpoch();
    QList<StateRecord> records = stateRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].action, QStringLiteral("windowNormal"));
    EXPECT_GE(records[0].duration, before - built);
    EXPECT_LE(records[0].duration, after - building);
    EXPECT_GE(records[0].duration, 300);
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // The timestamp is in seconds, unlike the duration. One second of difference is allowed, as
    // the clock may tick over between the click and this reading.
    EXPECT_LE(qAbs(records[0].timestamp - seconds), 1);
    // Duration and timestamp are filled in from the record itself, having been checked above; what
    // is compared here is the set of keys, their order and the plain decimal form.
    const Pairs expectedKeys = {
        { "action", "windowNormal" }, { "function", "windowUI" }, { "status", "0" },
        { "duration", QString::number(records[0].duration) },
        { "timestamp", QString::number(records[0].timestamp) },
    };
    EXPECT_EQ(records[0].own, expectedKeys);

    // In full screen for about 200 ms, with an Escape/F11 round trip in between.
    const qint64 wentFull = before;
    QThread::msleep(100);
    // If Escape or F11 restarted the clock, the next record would show only about the second 100
    // ms and miss the floor of 200.
    keyRelease(window, Qt::Key_Escape);
    ASSERT_EQ(stateOf(window), State::Normal);
    keyRelease(window, Qt::Key_F11);
    ASSERT_EQ(stateOf(window), State::FullScreen);
    QThread::msleep(100);
    // Confirms that the round trip wrote nothing, so the single record read next must come from
    // the button.
    EXPECT_TRUE(stateRecords().isEmpty());
    before = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(Form(window).button("pushButton_maximize"), Qt::LeftButton);
    after = QDateTime::currentMSecsSinceEpoch();
    records = stateRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].action, QStringLiteral("windowMaximized"));
    EXPECT_GE(records[0].duration, 200);
    // The upper bound counts from just before the click that entered full screen, so a clock still
    // running from construction would exceed it.
    EXPECT_LE(records[0].duration, after - wentFull);
    // The pair at index 1 follows "action"; value() yields an empty pair instead of failing if the
    // record is too short.
    EXPECT_EQ(records[0].own.value(1), qMakePair(QStringLiteral("function"), QStringLiteral("windowUI")));
    const qint64 wentNormal = before;

    // The normal state began again with the last click. The bounds of 150 ms and after -
    // wentNormal hold only if its clock was restarted there and not left at construction.
    QThread::msleep(150);
    QTest::mouseDClick(Form(window).get("leftContainer"), Qt::LeftButton, Qt::NoModifier, QPoint(45, 5));
    after = QDateTime::currentMSecsSinceEpoch();
    records = stateRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].action, QStringLiteral("windowNormal"));
    EXPECT_GE(records[0].duration, 150);
    EXPECT_LE(records[0].duration, after - wentNormal);
}

TEST_F(MainWindowBrowserFrame, DragMovesTheWindowOnlyWhenNormal)
{
    MainWindowBrowser window;
    showWindow(window);
    window.move(100, 80);
    // A move may take effect only after the window system has answered, so the start position is
    // awaited before it is used.
    ASSERT_TRUE(tevtest::waitUntil([&] { return window.pos() == QPoint(100, 80); }, 3000));

    const QPoint start = window.pos();
    // At y = 5 the point lies above the buttons, whose tops are at 13, so the press reaches the
    // container and not a button.
    drag(Form(window).get("leftContainer"), QPoint(60, 5), QPoint(40, 25));
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));

    // Pushed buttons keep their presses.
    const QPoint moved = window.pos();
    // The same gesture started on a button: the button accepts the press, so it does not travel on
    // to the window and no drag begins.
    drag(Form(window).button("pushButton_refresh"), QPoint(3, 3), QPoint(30, 30));
    EXPECT_EQ(window.pos(), moved);

    // Read again after each change of state, since maximised and full screen may each place the
    // window elsewhere.
    window.showMaximized();
    const QPoint maximised = window.pos();
    drag(Form(window).get("leftContainer"), QPoint(60, 5), QPoint(40, 25));
    EXPECT_EQ(window.pos(), maximised);
    window.showFullScreen();
    const QPoint full = window.pos();
    drag(Form(window).get("topHeaderWidget"), QPoint(400, 5), QPoint(-30, 10));
    EXPECT_EQ(window.pos(), full);
    // The states were set here through Qt's own calls, which write no record; the usage records
    // come from the window's own actions.
    EXPECT_TRUE(stateRecords().isEmpty());
}

TEST_F(MainWindowBrowserFrame, FramelessOnTheDesktopAndAfterFullScreen)
{
    MainWindowBrowser window;
    showWindow(window);
    // Called on a window that is already shown. Changing window flags makes Qt hide a widget,
    // hence the check that it is still visible afterwards.
    PlatformWindow::setFrameless(&window);
    // Has to be in place before the clicks below, as the look is restored on leaving full screen.
    PlatformWindow::addFullScreenObservers(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_NE(window.windowHandle(), nullptr);
    // The widget and its native window keep separate flags, so both are checked.
    EXPECT_TRUE(window.windowHandle()->flags() & Qt::FramelessWindowHint);

    // Something took the look away; leaving full screen brings it back, the window stays shown.
    window.windowHandle()->setFlags(window.windowHandle()->flags() & ~Qt::FramelessWindowHint);
    // The first click enters full screen, the second returns to normal. Only the native window
    // lost its flag before that, so the last check looks at that one.
    QTest::mouseClick(Form(window).button("pushButton_maximize"), Qt::LeftButton);
    QTest::mouseClick(Form(window).button("pushButton_maximize"), Qt::LeftButton);
    EXPECT_EQ(stateOf(window), State::Normal);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowHandle()->flags() & Qt::FramelessWindowHint);
}

} // namespace
