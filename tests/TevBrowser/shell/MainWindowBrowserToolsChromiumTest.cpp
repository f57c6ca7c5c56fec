// The main window's tool buttons in a real window on the real engine: the assistant with its
// screenshot, the message bell, the status light and panel, the diagnosis row, the setting button
// and the sign-in state of the header.
#include "BreathlightBox.h"
#include "BrowserContentWrapper.h"
#include "DebugCapture.h"
#include "HalviDialog.h"
#include "HalviTestSupport.h"
#include "MainWindowBrowser.h"
#include "MessageWindow.h"
#include "PBrowserTabItemX.h"
#include "PEnvUtil.h"
#include "PNetDiagnosisWindow.h"
#include "PTevCefView.h"
#include "QCefView.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace halvitest;
using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Where the assistant button leaves its screenshot. The folder depends on the application's name,
// and the tests run in the same process as the window, so both get the same path.
QString snapshotPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/snapshot.png");
}

// File mode bits and inode of a file; -1 when it is missing.
struct FileId
{
    // Tells a replaced file from a rewritten one: writing into the old file keeps its inode, while
    // renaming a new file over it changes it.
    long long inode = -1;
    int mode = -1;
};

// A failing stat gives -1 in both fields, which equals no real mode, so a missing file fails the
// mode checks without a separate test.
FileId fileId(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The mask drops the file type bits: a regular file with st_mode 0100600 is reported as 0600.
    return { static_cast<long long>(st.st_ino), static_cast<int>(st.st_mode & 07777) };
}

// QIcon has no comparison of its own, so icons are compared as pixels, drawn at one fixed size on
// both sides.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(24, 24)).toImage();
}

// Receives the companion's "Show Window" signal; records, in one sequence, the pop-ups hiding
// and the signal arriving.
class ShowWindowWatch : public QObject
{
    Q_OBJECT
public:
    QStringList events;
    // Call it once the pop-up is in its starting state, since any Hide event from then on is
    // recorded under the given name.
    void watch(QWidget *popup, const QString &name)
    {
        popup->installEventFilter(this);
        m_names.insert(popup, name);
    }
    // Returns false so that the pop-up still handles the event itself; the filter only listens.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_names.contains(watched))
            events << QStringLiteral("hide ") + m_names.value(watched);
        return false;
    }
public slots:
    // Writes the two arguments as one entry, for example "Show Window|com.example.tev", into the
    // same list as the hides, so the list shows which came first.
    void onShowWindow(QString name, QString id) { events << name + QLatin1Char('|') + id; }

private:
    QMap<QObject *, QString> m_names;
};

// The message-centre and assistant pages on one local server, in the "daily" environment.
class MainWindowBrowserTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setReply("/message",
                        TestHttpReply::html("<title>messages</title><h1>Messages</h1>"));
        server.setReply("/smartSecretary",
                        TestHttpReply::html("<title>Halvi</title><h1>Halvi</h1>"));
        // Both addresses hold the server's port and are set before a test makes its window. The
        // message page is given as host and port, the assistant as a full base address.
        varloHost
            = std::make_unique<ScopedEnv>("TEV_SERVERS_VARLOHOSTDAILY", server.hostPort().toUtf8());
        assistant = std::make_unique<ScopedEnv>("TEV_ASSISTANT_PREBASE", server.baseUrl().toUtf8());
        // Without this a screenshot left by another test could pass for one taken here.
        QFile::remove(snapshotPath());
        // Windows that exist before the test belong to others. assistantDialog skips them and
        // TearDown leaves them alone.
        for (QWidget *widget : QApplication::topLevelWidgets())
            m_before.insert(widget);
    }
    // The assistant and diagnosis windows have no parent and outlive the main window.
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!m_before.contains(widget)
                && (qobject_cast<HalviDialog *>(widget)
                    || qobject_cast<PNetDiagnosisWindow *>(widget)))
                delete widget;
        }
    }

    // Shown, and its home tab's first page loaded (the home page, or the offline page without a
    // home host): that load gives the page view the focus, which hides every pop-up.
    void showWindow(MainWindowBrowser &window)
    {
        auto *contents = window.findChild<BrowserContentWrapper *>();
        ASSERT_TRUE(contents && contents->homeView());
        // Attached before the window is shown, so a quick first load isn't missed.
        QSignalSpy homeLoads(contents->homeView(), SIGNAL(loadEnd(int)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return !homeLoads.isEmpty(); }, 20000));
        // Lets the focus change that follows the load be handled now. If it came later it would
        // hide a pop-up that the test has just opened.
        spinFor(100);
    }
    // Finds a descendant by object name. It uses EXPECT because ASSERT can't be used in a function
    // that returns a value, so after a failed lookup the caller goes on with a null pointer and
    // the message gives the name.
    template<class T = QWidget> T *get(QWidget &window, const char *name)
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton *button(QWidget &window, const char *name)
    {
        return get<QPushButton>(window, name);
    }
    // The assistant dialog of this test's main window.
    HalviDialog *assistantDialog() const
    {
        // The dialog has no parent, so a search below the main window wouldn't find it. The result
        // is null until the assistant has been opened in this test.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<HalviDialog *>(widget);
            if (dialog && !m_before.contains(widget))
                return dialog;
        }
        return nullptr;
    }

    // A member and not part of SetUp, so the environment is chosen before SetUp and before any
    // window exists.
    ScopedServerEnv serverEnv{ "daily" };
    TestHttpServer server;
    std::unique_ptr<ScopedEnv> varloHost, assistant;
    QSet<QWidget *> m_before;
};

// Presses the button three times, on a closed, a shown and a closed dialog, and follows the
// screenshot file, the page's request count and the usage records through them.
TEST_F(MainWindowBrowserTools, AssistantButtonTogglesAndReplacesTheScreenshot)
{
    // Made before the window, so that it is listening when the first press writes its record.
    RecordCapture records;
    MainWindowBrowser window;
    showWindow(window);
    // The assistant button is hidden while signed out, so the signed-in state comes first.
    window.setSmartSecretaryVisible(true);
    QPushButton *ovari = button(window, "pushButton_ovari");
    ASSERT_TRUE(ovari->isVisible());

    // A screenshot of an earlier run, readable by everybody, is replaced.
    QFile old(snapshotPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Gives the old file mode 0644. If the program wrote into it and didn't replace it, that mode
    // would stay and the 0600 check below would fail.
    ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const FileId before = fileId(snapshotPath());

    const qint64 pressed = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(ovari, Qt::LeftButton);
    // Looked up without waiting: the dialog and the screenshot have to be there when the click
    // returns.
    HalviDialog *dialog = assistantDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), nullptr);

    const FileId first = fileId(snapshotPath());
    EXPECT_EQ(first.mode, 0600);
    EXPECT_NE(first.inode, before.inode); // a new file renamed over the old one
    QImage picture(snapshotPath(), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QGuiApplication::primaryScreen()->size());
    QDir folder(QFileInfo(snapshotPath()).path());
    // Exactly one name may contain "snapshot", so a temporary file left beside the finished one is
    // noticed too.
    EXPECT_EQ(folder.entryList(QDir::Files).filter(QStringLiteral("snapshot")),
              QStringList{ QStringLiteral("snapshot.png") });

    // The page loads once; a press while the dialog shows hides and shows it again without a
    // reload, and replaces the screenshot.
    QSignalSpy loaded(pageViewOf(dialog), SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() >= 1; }));
    // Late requests of the first load settle here, so that loads is a steady count to compare
    // with.
    spinFor(300);
    const int loads = server.requestCount("/smartSecretary");
    QTest::mouseClick(ovari, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(assistantDialog(), dialog);
    EXPECT_NE(fileId(snapshotPath()).inode, first.inode);
    EXPECT_EQ(fileId(snapshotPath()).mode, 0600);
    // Half a second for an unwanted reload to reach the server before the count is compared.
    spinFor(500);
    EXPECT_EQ(server.requestCount("/smartSecretary"), loads);

    // Closed, the next press loads the page again.
    get<QPushButton>(*dialog, "pushButton_Close")->click();
    EXPECT_FALSE(dialog->isVisible());
    QTest::mouseClick(ovari, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/smartSecretary") == loads + 1; }));

    const qint64 lastPressed = QDateTime::currentSecsSinceEpoch();
    const QList<RecordPairs> posted = records.take();
    // Three presses of the assistant button give three records; closing the dialog adds none.
    ASSERT_EQ(posted.size(), 3);
    for (const RecordPairs &record : posted) {
        ASSERT_EQ(record.size(), 2);
        EXPECT_EQ(str(record[0].first), "action");
        EXPECT_EQ(str(record[0].second), "onSmartSecretaryClick");
        EXPECT_EQ(str(record[1].first), "timestamp");
        // The timestamps are whole seconds, so they are checked against the clock read before the
        // first and after the last press, both ends included.
        EXPECT_GE(record[1].second.toLongLong(), pressed);
        EXPECT_LE(record[1].second.toLongLong(), lastPressed);
    }
}

// Counts requests for the message page as it goes: one from start-up, a second from the first
// press and a third from the press while the window shows.
TEST_F(MainWindowBrowserTools, BellPlacesTheMessageWindowUnderItAndReloads)
{
    RecordCapture records;
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    // Moved away from the screen's corner, so that leaving the window's own position out of the
    // pop-up's place would show.
    window.move(40, 30);
    QApplication::processEvents();
    MessageWindow *messages = window.findChild<MessageWindow *>();
    ASSERT_NE(messages, nullptr);
    EXPECT_FALSE(messages->isVisible());
    // Its page is made when the home tab's first load ends, and loads once.
    QCefView *page = pageViewOf(messages);
    ASSERT_NE(page, nullptr);
    QSignalSpy loaded(page, SIGNAL(loadEnd(int)));
    // The load may have ended before the spy was attached, so the wait asks the server and the
    // browser and doesn't rely on a signal.
    ASSERT_TRUE(waitUntil([&] {
        return server.requestCount("/message") == 1 && !page->browserIsLoading();
    }));
    // Enters the first load by hand if the spy came too late for it. From here the spy counts one
    // load either way, and two means that the reload has ended.
    if (loaded.isEmpty())
        loaded.append(QList<QVariant>{ 200 });
    ASSERT_EQ(loaded.size(), 1);

    QPushButton *bell = button(window, "pushButton_message");
    QWidget *right = get(window, "rightContainer");
    QTest::mouseClick(bell, Qt::LeftButton);
    EXPECT_TRUE(messages->isVisible());
    // Its top-right corner at the bell's bottom-left corner.
    EXPECT_EQ(messages->pos(),
              QPoint(window.x() + right->x() + bell->x() - messages->width(),
                     window.y() + bell->y() + bell->height()));
    EXPECT_EQ(messages->size(), QSize(495, 800));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message") == 2; }));
    screenshot(&window, QStringLiteral("MainWindowBrowser-bell"));

    // Pressed again while it shows: hidden, reloaded and shown again.
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 2; }));
    QTest::mouseClick(bell, Qt::LeftButton);
    EXPECT_TRUE(messages->isVisible());
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message") == 3; }));

    const QList<RecordPairs> posted = records.take();
    ASSERT_EQ(posted.size(), 2);
    for (const RecordPairs &record : posted) {
        ASSERT_EQ(record.size(), 2);
        EXPECT_EQ(str(record[0].second), "onMessageBoxClick");
        EXPECT_EQ(str(record[1].first), "timestamp");
    }
}

// With the home page silent, nothing but the bell can bring the message page into being, so the
// moment of its creation can be checked.
TEST_F(MainWindowBrowserTools, TheMessagePageWaitsForTheHomeTabsFirstLoadOrTheBell)
{
    // A home page that never answers: the home tab's first load does not end.
    const QByteArray homePath = "/Varlo/VarloWebSimple/Varlo.html";
    TestHttpReply silent;
    silent.noAnswer = true;
    server.setReply(homePath, silent);
    const ScopedEnv homeHost("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8());
    MainWindowBrowser window;
    // showWindow can't be used here: it waits for the home tab's load to end, which doesn't happen
    // in this test.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(homePath) == 1; }));
    MessageWindow *messages = window.findChild<MessageWindow *>();
    ASSERT_NE(messages, nullptr);
    // There is no page view at all yet, which is stronger than a view that hasn't loaded.
    EXPECT_EQ(pageViewOf(messages), nullptr);
    EXPECT_EQ(server.requestCount("/message"), 0);

    // The bell makes the page and loads it, once.
    window.setSmartSecretaryVisible(true);
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    EXPECT_TRUE(messages->isVisible());
    QCefView *page = pageViewOf(messages);
    ASSERT_NE(page, nullptr);
    // No events are handled between the click and this line, so the spy is in place before the
    // load's end can be delivered.
    QSignalSpy loaded(page, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    EXPECT_EQ(server.requestCount("/message"), 1);
    EXPECT_EQ(mainUrl(page), server.url("/message"));

    // Pressed again: hidden and reloaded, in the same page view.
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message") == 2; }));
    // The pointer is the same as before, so a press while the window shows reloads the existing
    // view and makes no second one.
    EXPECT_EQ(pageViewOf(messages), page);
}

// Alternates the two recorded buttons, so records that were grouped by button or sent out of order
// would give a different list.
TEST_F(MainWindowBrowserTools, UsageRecordsInTheOrderOfThePresses)
{
    RecordCapture records;
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    QTest::mouseClick(button(window, "pushButton_ovari"), Qt::LeftButton);
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    // The light and the setting button write none.
    QTest::mouseClick(button(window, "pushButton_light"), Qt::LeftButton);
    QTest::mouseClick(button(window, "pushButton_setting"), Qt::LeftButton);
    QStringList actions;
    // value(0) gives an empty pair for a record without entries, so such a record shows up as an
    // empty action in the comparison.
    for (const RecordPairs &record : records.take())
        actions << record.value(0).second;
    EXPECT_EQ(
        actions,
        (QStringList{ QStringLiteral("onMessageBoxClick"), QStringLiteral("onSmartSecretaryClick"),
                      QStringLiteral("onMessageBoxClick") }));
}

// Checks first where the panel opens and then, by comparing icons, how the light reacts to status
// messages handed straight to the panel.
TEST_F(MainWindowBrowserTools, LightPlacesThePanelAndFollowsAnAbnormalDevice)
{
    MainWindowBrowser window;
    showWindow(window);
    window.move(50, 20);
    QApplication::processEvents();
    BreathlightBox *panel = window.findChild<BreathlightBox *>();
    ASSERT_NE(panel, nullptr);
    QPushButton *light = button(window, "pushButton_light");
    QWidget *right = get(window, "rightContainer");
    // Signing in moves the light from x 85 to x 0 in its container, so the panel's place is
    // checked for both layouts.
    for (bool signedIn : { false, true }) {
        window.setSmartSecretaryVisible(signedIn);
        QTest::mouseClick(light, Qt::LeftButton);
        EXPECT_TRUE(panel->isVisible());
        // The panel is centred under the light. With a light 30 wide and a panel 300 wide, its
        // left edge lies at 15 - 150 = -135 from the light's left edge, and its top touches the
        // light's bottom edge.
        EXPECT_EQ(
            panel->pos(),
            QPoint(window.x() + light->x() + right->x() + light->width() / 2 - panel->width() / 2,
                   window.y() + light->y() + light->height()))
            << "signed in " << signedIn;
        screenshot(&window, QStringLiteral("MainWindowBrowser-panel"));
        // Hidden again, so the next round's press has to show it anew.
        panel->hideAll();
    }

    const QImage normal
        = iconImage(QIcon(QStringLiteral(":/browser/resources/sketch/header/breathlight.png")));
    const QImage red
        = iconImage(QIcon(QStringLiteral(":/browser/resources/sketch/header/breathlight_red.png")));
    // If the two pictures were equal, or both failed to load, the icon checks below would pass
    // without proving anything.
    ASSERT_NE(normal, red);
    EXPECT_EQ(iconImage(light->icon()), normal);

    // The scale reports a fault: the light blinks red and normal while it lasts.
    panel->parseStatusMessageDetail(QStringLiteral(
        R"({"businessType":2,"status":-2,"errorDescription":"port","solution":"plug"})"));
    // Red, normal and red again are awaited in turn: a light that only turned red once would pass
    // the first wait but not the last.
    EXPECT_TRUE(waitUntil([&] { return iconImage(light->icon()) == red; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return iconImage(light->icon()) == normal; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return iconImage(light->icon()) == red; }, 2000));
    // Back to normal: the light stays normal.
    panel->parseStatusMessageDetail(
        QStringLiteral(R"({"businessType":2,"status":1,"errorDescription":"","solution":""})"));
    EXPECT_TRUE(waitUntil([&] { return iconImage(light->icon()) == normal; }, 2000));
    // A blink that is still running would turn the icon red again during this time, so one normal
    // picture right after the message isn't enough.
    spinFor(1200);
    EXPECT_EQ(iconImage(light->icon()), normal);
}

// The status panel comes with the home tab's first load, or with the light button's press when
// that comes first; either way there is one panel, and the press shows it.
TEST_F(MainWindowBrowserTools, StatusPanelBeforeAndAfterTheFirstLoad)
{
    // Each round has its own window, so the panel of the first round isn't counted in the second.
    for (bool pressFirst : { true, false }) {
        MainWindowBrowser window;
        auto *contents = window.findChild<BrowserContentWrapper *>();
        ASSERT_TRUE(contents && contents->homeView());
        // Attached before the window is shown, both to show that no load has ended before the
        // early press and to wait for that load later.
        QSignalSpy homeLoads(contents->homeView(), SIGNAL(loadEnd(int)));
        window.show();
        QPushButton *light = button(window, "pushButton_light");
        if (pressFirst) {
            // No event has been handled yet, so the home page cannot have loaded.
            ASSERT_TRUE(homeLoads.isEmpty());
            QTest::mouseClick(light, Qt::LeftButton);
            ASSERT_EQ(window.findChildren<BreathlightBox *>().size(), 1);
            EXPECT_TRUE(window.findChild<BreathlightBox *>()->isVisible());
            window.findChild<BreathlightBox *>()->hideAll();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return !homeLoads.isEmpty(); }, 20000));
        // In the first round the load ends with a panel already there and must not add another
        // one.
        ASSERT_EQ(window.findChildren<BreathlightBox *>().size(), 1) << "press first " << pressFirst;
        BreathlightBox *panel = window.findChild<BreathlightBox *>();
        // The end of the load may create the panel but must not open it.
        EXPECT_FALSE(panel->isVisible());
        QTest::mouseClick(light, Qt::LeftButton);
        EXPECT_TRUE(panel->isVisible()) << "press first " << pressFirst;
        EXPECT_EQ(window.findChildren<BreathlightBox *>().size(), 1);
        panel->hideAll();
    }
}

// Reaches the assistant the long way: a reported fault, the panel, the row that opens the detail
// window, and the ask button in it.
TEST_F(MainWindowBrowserTools, DetailAskButtonOpensTheAssistant)
{
    RecordCapture records;
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    BreathlightBox *panel = window.findChild<BreathlightBox *>();
    // The fault is reported before the panel is opened, so the weighing row has something to
    // explain when it is pressed.
    panel->parseStatusMessageDetail(QStringLiteral(
        R"({"businessType":2,"status":-2,"errorDescription":"port","solution":"plug"})"));
    QTest::mouseClick(button(window, "pushButton_light"), Qt::LeftButton);
    QTest::mouseClick(button(*panel, "pushButton_weighing"), Qt::LeftButton);
    QWidget *detail = nullptr;
    for (QWidget *child : panel->findChildren<QWidget *>()) {
        // The detail is a child of the panel but a window of its own. isWindow leaves out the
        // panel's ordinary widgets and isVisible any detail window that isn't open.
        if (child->isWindow() && child->isVisible())
            detail = child;
    }
    ASSERT_NE(detail, nullptr);
    // Removed just before the press, so the file found afterwards was made by it.
    QFile::remove(snapshotPath());
    DebugCapture debug;
    QTest::mouseClick(button(*detail, "pushButton_errIcon"), Qt::LeftButton);
    // The question goes to the debug output only.
    EXPECT_EQ(debug.matching(QStringLiteral("meetQuestion")).size(), 1)
        << str(debug.lines().join('|'));
    HalviDialog *dialog = assistantDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(QFileInfo::exists(snapshotPath()));
    const QList<RecordPairs> posted = records.take();
    // The ask button leaves the same single record as a press of the assistant button; opening the
    // panel and its detail adds none.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(str(posted[0].value(0).second), "onSmartSecretaryClick");
}

// Opens the panel and the message window first, to see that the diagnosis window takes the place
// of both, and then feeds it results to see when its text is kept.
TEST_F(MainWindowBrowserTools, DiagnosisRowPlacesTheDiagnosisWindow)
{
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    window.move(60, 40);
    QApplication::processEvents();
    BreathlightBox *panel = window.findChild<BreathlightBox *>();
    QTest::mouseClick(button(window, "pushButton_light"), Qt::LeftButton);
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(button(*panel, "pushButton_netDiag"), Qt::LeftButton);

    // The window has no parent and so isn't among the main window's children; it is reached
    // through its static instance.
    PNetDiagnosisWindow *diagnosis = PNetDiagnosisWindow::instance;
    ASSERT_NE(diagnosis, nullptr);
    EXPECT_TRUE(diagnosis->isVisible());
    EXPECT_EQ(diagnosis->parentWidget(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(window.findChild<MessageWindow *>()->isVisible());
    QWidget *stack = get(window, "container");
    // A tenth of the diagnosis window's width, used for both directions: 800 wide would mean 80 to
    // the right and 80 down from the corner of the page area.
    const int offset = diagnosis->width() / 10;
    EXPECT_EQ(diagnosis->pos(),
              QPoint(window.x() + stack->x() + offset, window.y() + stack->y() + offset));

    // A diagnosis under way keeps its text; otherwise the placeholders come back.
    auto *text = diagnosis->findChild<QWidget *>(QStringLiteral("textEdit"));
    ASSERT_NE(text, nullptr);
    // The first result puts the diagnosis under way, so the button press below must leave the text
    // as it is.
    window.onShellProcessResult(QStringLiteral("ARP"), QStringLiteral("arp -a"),
                                { QStringLiteral("entry\r\n") });
    // Read as a property, so the test depends on the object's name and its plain text but not on
    // the class of the text field.
    const QString partial = text->property("plainText").toString();
    EXPECT_TRUE(partial.contains(QLatin1String("arp -a")));
    window.onNetDiagBtnClicked();
    EXPECT_EQ(text->property("plainText").toString(), partial);
    // The results of the other seven commands. With ARP they end the diagnosis, and the next press
    // may start over from the placeholders.
    for (const char *tag : { "PING GATEWAY", "PING DNS1", "PING DNS2", "PING DN", "NSLOOKUP1",
                             "NSLOOKUP2", "TRACERT" })
        window.onShellProcessResult(QString::fromLatin1(tag), QStringLiteral("c"),
                                    { QStringLiteral("r\r\n") });
    window.onNetDiagBtnClicked();
    EXPECT_FALSE(text->property("plainText").toString().contains(QLatin1String("arp -a")));
    EXPECT_TRUE(text->property("plainText").toString().contains(QLatin1String("Processing")));
}

// Goes from signed out to signed in and back, and expects the starting layout again at the end.
TEST_F(MainWindowBrowserTools, SignInStateMovesTheButtonsAndClosesThePopups)
{
    MainWindowBrowser window;
    showWindow(window);
    QPushButton *light = button(window, "pushButton_light");
    QPushButton *setting = button(window, "pushButton_setting");
    QPushButton *ovari = button(window, "pushButton_ovari");
    QPushButton *bell = button(window, "pushButton_message");
    // Signed out from the start.
    EXPECT_FALSE(ovari->isVisible());
    EXPECT_FALSE(bell->isVisible());
    // Positions are inside the right container. When the two other buttons appear, the light and
    // the setting button both move 85 to the left: 85 to 0 and 125 to 40.
    EXPECT_EQ(light->pos(), QPoint(85, 11));
    EXPECT_EQ(setting->pos(), QPoint(125, 10));

    window.setSmartSecretaryVisible(true);
    EXPECT_TRUE(ovari->isVisible());
    EXPECT_TRUE(bell->isVisible());
    EXPECT_EQ(light->pos(), QPoint(0, 11));
    EXPECT_EQ(setting->pos(), QPoint(40, 10));
    screenshot(&window, QStringLiteral("MainWindowBrowser-signedIn"));

    QTest::mouseClick(ovari, Qt::LeftButton);
    // The assistant takes the activation when it shows; the message pop-up opens after that.
    spinFor(300);
    QTest::mouseClick(bell, Qt::LeftButton);
    spinFor(300);
    HalviDialog *dialog = assistantDialog();
    MessageWindow *messages = window.findChild<MessageWindow *>();
    // Both have to be open before signing out, otherwise finding them closed afterwards would say
    // nothing.
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(messages->isVisible());

    window.setSmartSecretaryVisible(false);
    EXPECT_FALSE(ovari->isVisible());
    EXPECT_FALSE(bell->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(messages->isVisible());
    EXPECT_EQ(light->pos(), QPoint(85, 11));
    EXPECT_EQ(setting->pos(), QPoint(125, 10));
    screenshot(&window, QStringLiteral("MainWindowBrowser-signedOut"));
}

// Calls onFocus directly, as if the page had taken the focus, and tries it on one pop-up at a time
// so that a failure tells which one stayed open.
TEST_F(MainWindowBrowserTools, PageFocusHidesThePopups)
{
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    BreathlightBox *panel = window.findChild<BreathlightBox *>();
    MessageWindow *messages = window.findChild<MessageWindow *>();
    QTest::mouseClick(button(window, "pushButton_light"), Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());
    window.onFocus();
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(button(window, "pushButton_message"), Qt::LeftButton);
    ASSERT_TRUE(messages->isVisible());
    window.onFocus();
    EXPECT_FALSE(messages->isVisible());
}

// Runs on a private session bus (see the next test): the setting button hides the pop-ups, then
// the companion's window is asked for.
TEST_F(MainWindowBrowserTools, DISABLED_ChildSettingButton)
{
    // Comes from the process that starts this test. Without a bus address the test fails at once
    // and doesn't go on to wait for a signal.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    // A connection of its own under another name, so the signal travels over the bus to a separate
    // listener, as it would to the companion.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("listener"));
    ASSERT_TRUE(bus.isConnected());
    ShowWindowWatch watch;
    // The empty service name accepts the signal from any sender; path, interface and signal name
    // do the selecting.
    ASSERT_TRUE(bus.connect(QString(), QStringLiteral("/com/example/tev"),
                            QStringLiteral("com.example.tev"), QStringLiteral("ShowWindow"), &watch,
                            SLOT(onShowWindow(QString, QString))));
    ScopedEnv id("TEV_COMPANION_APPID", "com.example.tev");

    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    BreathlightBox *panel = window.findChild<BreathlightBox *>();
    MessageWindow *messages = window.findChild<MessageWindow *>();
    window.onNetDiagBtnClicked();
    QTest::mouseClick(button(window, "pushButton_light"), Qt::LeftButton);
    messages->show();
    spinFor(200);
    // All three pop-ups must be visible before the watch begins, since hiding a hidden widget
    // sends no Hide event and the list would stay short.
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(messages->isVisible());
    ASSERT_TRUE(PNetDiagnosisWindow::instance->isVisible());
    // Watched only from here on, so hides that happened during the preparation aren't in the list.
    watch.watch(panel, QStringLiteral("panel"));
    watch.watch(messages, QStringLiteral("messages"));
    watch.watch(PNetDiagnosisWindow::instance, QStringLiteral("diagnosis"));

    DebugCapture debug;
    window.onSettingBtnClicked();
    // The debug text is looked up after the call and put in front by hand. Its place in the list
    // therefore shows that it was written, not that it came before the hides.
    if (!debug.matching(QStringLiteral("onSettingBtnClicked")).isEmpty())
        watch.events.prepend(QStringLiteral("debug onSettingBtnClicked"));
    // Checked before any more events are handled, so the pop-ups must be hidden by the time the
    // call returns.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(messages->isVisible());
    EXPECT_FALSE(PNetDiagnosisWindow::instance->isVisible());
    ASSERT_TRUE(waitUntil([&] { return watch.events.size() == 4; }, 30000));
    spinFor(300);
    // The parent test picks this line out of the output by its first word, so the word and the
    // comma-separated form must match what it expects.
    printf("EVENTS %s\n", qPrintable(watch.events.join(QLatin1Char(','))));
}

TEST_F(MainWindowBrowserTools, SettingButtonHidesThePopupsThenAsksForTheCompanion)
{
    // Runs the disabled test in a process of its own and gets back the output lines that carry the
    // EVENTS mark.
    const QStringList lines
        = runChild(QStringLiteral("MainWindowBrowserTools.DISABLED_ChildSettingButton"),
                   QStringLiteral("1280x1024"), { QStringLiteral("QT_FONT_DPI=96") },
                   QStringLiteral("EVENTS"), true);
    // The whole line is compared, so a missing or extra event fails as well as a wrong order:
    // messages, panel, diagnosis, then the signal.
    EXPECT_EQ(lines,
              QStringList{ QStringLiteral("EVENTS debug onSettingBtnClicked,hide messages,hide "
                                          "panel,hide diagnosis,Show Window|com.example.tev") });
}

// Compares the file on disk with the picture the page receives through its bridge, so both the
// choice of file and its transfer are checked.
TEST_F(MainWindowBrowserTools, TicketImageReadsTheScreenshotJustSaved)
{
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    QTest::mouseClick(button(window, "pushButton_ovari"), Qt::LeftButton);
    HalviDialog *dialog = assistantDialog();
    ASSERT_NE(dialog, nullptr);
    QCefView *page = pageViewOf(dialog);
    QSignalSpy loaded(page, SIGNAL(loadEnd(int)));
    // The script uses an object that belongs to the loaded page, so it has to wait until the page
    // is there.
    ASSERT_TRUE(waitUntil([&] { return loaded.size() >= 1; }));
    const QImage saved(snapshotPath(), "PNG");
    ASSERT_FALSE(saved.isNull());

    // The assistant page asks the renderer's bridge for the ticket image and posts what it got.
    runScript(
        page,
        QStringLiteral(
            "var r; try { r = VarloDeviceApi.getTicketImage(); } catch (e) { r = 'error:' + e; }"
            "var x = new XMLHttpRequest(); x.open('POST', '/report', false); x.send(r);"));
    // The page posts an error text if the bridge call throws. The request arrives either way, and
    // the prefix check below prints what came.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/report") == 1; }, 20000));
    const QByteArray body = server.requests("/report").first().body;
    const QByteArray prefix = "data:image/png;base64,";
    ASSERT_TRUE(body.startsWith(prefix)) << body.left(200).toStdString();
    const QImage received
        = QImage::fromData(QByteArray::fromBase64(body.mid(prefix.size())), "PNG");
    // The size is compared first, which makes a wrong picture easier to tell from differing
    // pixels.
    EXPECT_EQ(received.size(), saved.size());
    // Both are brought to one pixel format, so a difference in how the two were stored doesn't
    // count as a different picture.
    EXPECT_EQ(received.convertToFormat(QImage::Format_RGB32),
              saved.convertToFormat(QImage::Format_RGB32));
}

// Lists the tabs of type PageTab and leaves out other tab items, so its size is the number of
// pages opened since start-up.
QStringList pageTabTitles(QWidget &window)
{
    QStringList titles;
    for (PBrowserTabItemX *item : window.findChildren<PBrowserTabItemX *>()) {
        if (item->type == PBrowserTabItemX::PageTab)
            titles << item->text();
    }
    return titles;
}

TEST_F(MainWindowBrowserTools, PopupsOfTheMessageAndAssistantPagesOpenAsTabs)
{
    MainWindowBrowser window;
    showWindow(window);
    window.setSmartSecretaryVisible(true);
    MessageWindow *messages = window.findChild<MessageWindow *>();
    QCefView *messagePage = pageViewOf(messages);
    // Loaded at start-up, perhaps already while the home tab loaded.
    ASSERT_TRUE(waitUntil([&] {
        return server.requestCount("/message") >= 1 && !messagePage->browserIsLoading();
    }));
    // The address is relative to the message page, so the new tab asks the same test server for
    // /message/detail.
    runScript(messagePage, QStringLiteral("window.open('/message/detail?id=9', 'detail')"));
    ASSERT_TRUE(waitUntil([&] { return pageTabTitles(window).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message/detail") == 1; }));
    // The query has to survive the way from the pop-up to the tab, not just the path.
    EXPECT_EQ(server.requests("/message/detail").first().query.toStdString(), "id=9");

    QTest::mouseClick(button(window, "pushButton_ovari"), Qt::LeftButton);
    QCefView *assistantPage = pageViewOf(assistantDialog());
    QSignalSpy assistantLoaded(assistantPage, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return assistantLoaded.size() >= 1; }));
    runScript(assistantPage, QStringLiteral("window.open('/answer?q=1', 'answer')"));
    // Two tabs now: the assistant's pop-up gets its own and doesn't take over the one from the
    // message page.
    ASSERT_TRUE(waitUntil([&] { return pageTabTitles(window).size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/answer") == 1; }));
    screenshot(&window, QStringLiteral("MainWindowBrowser-popupTabs"));
}

// The whole path: a warehouse page's cookies sign the user in and out, and the header follows.
TEST_F(MainWindowBrowserTools, PagesSignInAndOutAndTheHeaderFollows)
{
    ScopedEnv cookieDomain("TEV_WEB_COOKIEDOMAIN", ".tev.localhost");
    // The host lies under .tev.localhost, so the page's cookies for that domain are accepted, and
    // names under localhost lead back to this machine.
    const QString host = QStringLiteral("http://app.tev.localhost:%1").arg(server.port());
    ScopedEnv homeHost("TEV_HOSTS_HOMEPAGE", host.toUtf8());
    TestHttpReply signIn = TestHttpReply::html("<title>warehouse</title>");
    signIn.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                    QByteArray("isLogin=true; Domain=.tev.localhost; Path=/")));
    signIn.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                    QByteArray("accountId=dTE=; Domain=.tev.localhost; Path=/")));
    server.setReply("/Varlo/VarloWebSimple/Varlo.html", signIn);
    // This page sets no cookies. After they are cleared the test can visit it without being signed
    // in again, which the home page would do.
    server.setReply("/work", TestHttpReply::html("<title>work</title>"));

    MainWindowBrowser window;
    showWindow(window);
    PTevCefView *home = window.findChild<BrowserContentWrapper *>()->homeView();
    ASSERT_NE(home, nullptr);
    QPushButton *ovari = button(window, "pushButton_ovari");
    QPushButton *light = button(window, "pushButton_light");
    QPushButton *setting = button(window, "pushButton_setting");
    // The cookie store may learn of a response's cookies after the address change that reads
    // them: visit until the header has followed.
    int visits = 0;
    // Makes up to eight visits of up to two seconds each and stops as soon as done holds. The
    // number in the query goes on counting across both uses, so every visit is a new address and
    // causes an address change.
    auto visitUntil = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 8 && !done(); ++i) {
            home->navigateToUrl(host + QStringLiteral("/work?visit=%1").arg(++visits));
            waitUntil(done, 2000);
        }
        return done();
    };
    // The response that carries the cookies has been asked for before the visits begin, so they
    // don't run ahead of the sign-in.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestCount("/Varlo/VarloWebSimple/Varlo.html") == 1; }));
    ASSERT_TRUE(visitUntil([&] { return ovari->isVisible(); }));
    EXPECT_TRUE(button(window, "pushButton_message")->isVisible());
    EXPECT_EQ(light->pos(), QPoint(0, 11));
    EXPECT_EQ(setting->pos(), QPoint(40, 10));
    screenshot(&window, QStringLiteral("MainWindowBrowser-pageSignedIn"));

    QTest::mouseClick(ovari, Qt::LeftButton);
    // Opened while signed in, so that the sign-out at the end has a window to close.
    ASSERT_TRUE(assistantDialog()->isVisible());
    // Clearing the cookies isn't expected to change the header by itself; the visits that follow
    // make the program read them again.
    home->clearCookies();
    ASSERT_TRUE(visitUntil([&] { return !ovari->isVisible(); }));
    EXPECT_FALSE(button(window, "pushButton_message")->isVisible());
    EXPECT_FALSE(assistantDialog()->isVisible());
    EXPECT_EQ(light->pos(), QPoint(85, 11));
    EXPECT_EQ(setting->pos(), QPoint(125, 10));
}

} // namespace

#include "MainWindowBrowserToolsChromiumTest.moc"

namespace {

// Closes the first warning box that opens while it lives and keeps its title and text.
struct WarningBoxCatcher
{
    QString title, text;
    bool seen = false;
    QTimer timer;
    // Looks every 50 ms. A modal box runs its own event loop, in which this timer still fires, so
    // the box can be closed while the call that opened it is waiting.
    WarningBoxCatcher()
    {
        timer.setInterval(50);
        // The timer is a member, so the connection ends with the catcher and poll isn't called on
        // a destroyed one.
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                seen = true;
                title = box->windowTitle();
                text = box->text();
                // Stopped before the click, so the events that the click sets off can't bring poll
                // back for the same box, and title and text stay those of the first one.
                timer.stop();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
    }
};

} // namespace

// Tries both outcomes in turn with one window: a server that takes the message, then none at all.
TEST_F(MainWindowBrowserTools, WakingAnEarlierInstanceSendsShowOrWarns)
{
    // The local server "Tev" lives in the temporary folder: a private one per run.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // On Unix, Qt puts a local server with a plain name into the temporary folder, which it takes
    // from TMPDIR. It is set before listening and connecting, so both sides meet in the private
    // folder.
    ScopedEnv tmp("TMPDIR", QFile::encodeName(temp.path()));
    MainWindowBrowser window;

    {
        // Lives in this block only. At its end the server stops listening, which the second half
        // of the test depends on.
        QLocalServer earlier;
        ASSERT_TRUE(earlier.listen(QStringLiteral("Tev")));
        QByteArray received;
        QObject::connect(&earlier, &QLocalServer::newConnection, [&] {
            QLocalSocket *peer = earlier.nextPendingConnection();
            QObject::connect(peer, &QLocalSocket::readyRead,
                             [&, peer] { received += peer->readAll(); });
        });
        DebugCapture debug;
        WarningBoxCatcher boxes;
        window.singleSendShowMessage();
        EXPECT_EQ(debug.matching(QStringLiteral("singleSendShowMessage")).size(), 1);
        EXPECT_TRUE(waitUntil([&] { return received == "show"; }, 3000)) << received.constData();
        // Time for the catcher to look at least once more, so a warning that opens late is still
        // seen.
        spinFor(100);
        EXPECT_FALSE(boxes.seen);
    }

    // Nobody serves "Tev": the connection fails and the user is told.
    WarningBoxCatcher boxes;
    window.singleSendShowMessage();
    // Checked straight after the call with no wait between, so the call must not return before the
    // box has been shown and closed by the catcher.
    EXPECT_TRUE(boxes.seen);
    EXPECT_EQ(str(boxes.title), "警告");
    EXPECT_EQ(str(boxes.text), "连接到已存在的进程时超时！");
}
