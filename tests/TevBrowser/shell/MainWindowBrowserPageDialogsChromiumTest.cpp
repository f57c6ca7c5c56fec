// A warehouse page in the main window: its alert, confirm and prompt show on the screen over the
// window with the page's text and Qt's own buttons under each of the program's translations
// (the program loads none of Qt's), and the answer given with the mouse and the keyboard
// reaches the page; a tab whose page asks before it is left closes without asking.
#include "../status/BreathlightTranslator.h"
#include "BrowserContentWrapper.h"
#include "HalviTestSupport.h"
#include "MainWindowBrowser.h"
#include "PBrowserTabItemX.h"
#include "PTevCefView.h"
#include "PageDialogs.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using breathlighttest::ScopedTranslation;
using tevtest::PageDialog;
using tevtest::TestHttpReply;
using tevtest::waitUntil;

namespace {

// Each window lives between openWindow and closeWindow, and a test may go through that pair
// several times, as the language loop does. The server, the data folder and the home address stay
// the same for the whole test.
class MainWindowPageDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(server.start());
        server.setReply("/Varlo/VarloWebSimple/Varlo.html",
                        TestHttpReply::html(tevtest::htmlPage("Warehouse home")));
        // baseUrl is read after the server has started, and the variable is set before openWindow
        // makes a window, so the home tab loads from the test server.
        homeHost
            = std::make_unique<tevtest::ScopedEnv>("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8());
    }
    // Also runs after a test that has closed its window itself. The two resets then work on empty
    // pointers and do nothing, so closing twice does no harm.
    void TearDown() override { closeWindow(); }

    // The main window, shown, with its home page loaded; the page's titles recorded.
    void openWindow()
    {
        window = std::make_unique<MainWindowBrowser>();
        window->show();
        contents = window->findChild<BrowserContentWrapper *>();
        ASSERT_NE(contents, nullptr);
        home = contents->homeView();
        ASSERT_NE(home, nullptr);
        // pageShows sees nothing but what this spy has recorded, so the spy is attached before the
        // first wait handles events.
        titles = std::make_unique<QSignalSpy>(home, SIGNAL(titleChanged(QString)));
        ASSERT_TRUE(waitUntil([&] { return pageShows(QStringLiteral("Warehouse home")); }, 20000));
        ASSERT_TRUE(halvitest::waitForBrowser(home));
    }
    // The spy goes before the window that owns the view it watches. Objects given to deleteLater
    // are destroyed by the explicit DeferredDelete pass, since no outer event loop does it here.
    // contents and home keep their old values and may be used again only after the next
    // openWindow.
    void closeWindow()
    {
        titles.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tevtest::spinFor(50);
    }
    // Searches every title recorded since openWindow, not just the latest, so a title the page has
    // replaced still counts. The answers awaited in one window must therefore differ, which the
    // case name in front of them ensures.
    bool pageShows(const QString &title) const
    {
        for (const QList<QVariant> &t : *titles) {
            if (t.at(0).toString() == title)
                return true;
        }
        return false;
    }
    QString shownTitles() const
    {
        QStringList seen;
        for (const QList<QVariant> &t : *titles)
            seen << t.at(0).toString();
        return seen.join(QStringLiteral(" / "));
    }
    // The engine's window inside a page view: the one the page's input goes to.
    static QWindow *pageWindowOf(QCefView *view)
    {
        // allWindows also lists child windows, which topLevelWindows would leave out. The parent
        // is tested for null before its window id is compared with the view's.
        for (QWindow *w : QGuiApplication::allWindows()) {
            if (qobject_cast<QQuickView *>(w) && w->parent()
                && w->parent()->winId() == view->getCefWinId())
                return w;
        }
        return nullptr;
    }

    QTemporaryDir data;
    // Initialized from data, so it has to be declared after it. It is also destroyed first, while
    // the folder still exists.
    tevtest::ScopedEnv dataHome{ "XDG_DATA_HOME", data.path().toUtf8() };
    tevtest::TestHttpServer server;
    std::unique_ptr<tevtest::ScopedEnv> homeHost;
    std::unique_ptr<MainWindowBrowser> window;
    BrowserContentWrapper *contents = nullptr;
    PTevCefView *home = nullptr;
    std::unique_ptr<QSignalSpy> titles;
};

// One dialog from call to result: the page runs call, the dialog must show message, typed and
// press are the user's part, and answer is what the page must end up with.
struct PageDialogCase
{
    const char *name;
    QString call; // the page shows what it returned in its title
    QString message;
    const char *typed; // typed into the prompt's field first, or null
    const char *press;
    // The returned value as JavaScript turns it into text: "undefined" after an alert, "true" or
    // "false" after a confirm, the field's text after a prompt.
    const char *answer;
};

} // namespace

TEST_F(MainWindowPageDialogs, ShowOverThePageInEachLanguage)
{
    const struct
    {
        const char *locale;
        std::vector<PageDialogCase> cases;
    } languages[] = {
        { "zh_CN",
          { { "alert", QStringLiteral("alert('保存失败')"), QStringLiteral("保存失败"), nullptr,
              "OK", "undefined" },
            { "confirm", QStringLiteral("confirm('删除托盘 7？')"), QStringLiteral("删除托盘 7？"),
              nullptr, "OK", "true" },
            { "prompt", QStringLiteral("prompt('托盘号？', '')"), QStringLiteral("托盘号？"), "17",
              "OK", "17" } } },
        { "ru_RU",
          { { "alert", QStringLiteral("alert('Сохранить не удалось')"),
              QStringLiteral("Сохранить не удалось"), nullptr, "OK", "undefined" },
            { "confirm", QStringLiteral("confirm('Удалить паллету 7?')"),
              QStringLiteral("Удалить паллету 7?"), nullptr, "Cancel", "false" },
            { "prompt", QStringLiteral("prompt('Номер паллеты?', '5')"),
              QStringLiteral("Номер паллеты?"), "a-17", "OK", "a-17" } } },
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const auto &language : languages) {
        SCOPED_TRACE(language.locale);
        // Put in place before openWindow, so that the window and its dialogs are made under this
        // language, and replaced in the next round.
        ScopedTranslation translation(QString::fromLatin1(language.locale));
        ASSERT_TRUE(translation.loaded());
        openWindow();
        for (const PageDialogCase &c : language.cases) {
            SCOPED_TRACE(c.name);
            const QString answer = QStringLiteral("%1: %2").arg(c.name, c.answer);
            // For the Russian confirm this sets the title to 'confirm: ' plus the value of the
            // call. The call returns only when the dialog is answered, so the title "confirm:
            // false" can't appear before Cancel is pressed.
            halvitest::runScript(
                home, QStringLiteral("document.title = '%1: ' + %2").arg(c.name, c.call));
            PageDialog dialog;
            // The lambda stores what it finds, so when the wait succeeds dialog is the open one
            // and the checks below use it.
            ASSERT_TRUE(waitUntil([&] { return (dialog = PageDialog::shown()).isOpen(); }));
            EXPECT_TRUE(waitUntil([&] { return dialog.drawnOnScreen(); }, 10000))
                << "its text and buttons are not on the screen";
            EXPECT_TRUE(screen.contains(dialog.frame()));
            EXPECT_EQ(dialog.message(), c.message);
            // The names are compared by content with qstrcmp, since they are plain char pointers.
            // An alert has nothing to cancel and so has one button.
            EXPECT_EQ(dialog.buttons(),
                      qstrcmp(c.name, "alert") == 0 ? QStringList({ "OK" })
                                                    : QStringList({ "OK", "Cancel" }));
            tevtest::savePicture(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                 QStringLiteral("MainWindowPageDialog-%1-%2")
                                     .arg(QLatin1String(language.locale), QLatin1String(c.name)));
            // The Russian prompt starts with "5" in its field and expects "a-17", so the typed
            // text has to replace the default and not follow it.
            if (c.typed) {
                EXPECT_TRUE(dialog.type(QLatin1String(c.typed)));
            }
            ASSERT_TRUE(dialog.click(QLatin1String(c.press)));
            EXPECT_TRUE(waitUntil([&] { return pageShows(answer); }))
                << shownTitles().toStdString();
            // The next case takes whichever dialog is shown, so this one must be gone before the
            // loop goes on.
            EXPECT_TRUE(waitUntil([] { return !PageDialog::shown().isOpen(); }));
        }
        closeWindow();
    }
}

// The tab's close button ends its page without the page's leave question, even once the user
// has used the page: the program closes a tab by taking its view away.
TEST_F(MainWindowPageDialogs, ATabWhosePageAsksBeforeLeavingClosesWithoutAsking)
{
    // The page asks for the leave question in both usual ways, preventDefault and returnValue. Its
    // click handler changes the title, which lets the test see that a real click reached the page.
    server.setReply("/form",
                    TestHttpReply::html(tevtest::htmlPage(
                        "Order form",
                        "<script>onbeforeunload = function(e) { e.preventDefault(); "
                        "e.returnValue = ''; };"
                        "onclick = function() { document.title = 'clicked'; };</script>")));
    openWindow();
    window->onNewTab(server.url("/form"), QString());
    PBrowserTabItemX *tab = nullptr;
    // The home tab is in the list too, so the new tab is picked by its address.
    for (PBrowserTabItemX *t : window->findChildren<PBrowserTabItemX *>()) {
        if (t->url == server.url("/form"))
            tab = t;
    }
    ASSERT_NE(tab, nullptr);
    // A QPointer turns null when its object is destroyed, which is how the end of the test sees
    // that the view, and below it the engine's window, are really gone.
    QPointer<PTevCefView> view = contents->viewOf(tab);
    ASSERT_TRUE(view);
    QSignalSpy formTitles(view.data(), SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitUntil(
        [&] { return !formTitles.isEmpty() && formTitles.last().at(0).toString() == "Order form"; },
        20000));
    QPointer<QWindow> page = pageWindowOf(view);
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.data()));
    ASSERT_TRUE(tevtest::clickIntoPage(
        page.data(), [&] { return formTitles.last().at(0).toString() == "clicked"; }));

    QPushButton *close = tab->findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    bool asked = false;
    EXPECT_TRUE(waitUntil([&] {
        // Looked at on every poll and kept once true, so a question that opens and closes again
        // during the wait still fails the test.
        asked = asked || PageDialog::shown().isOpen();
        // Objects waiting in deleteLater are destroyed here by hand, otherwise view and page might
        // stay non-null until the wait runs out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull() && page.isNull();
    }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(PageDialog::shown().isOpen());
}
