#include "../status/BreathlightTranslator.h"
#include "HalviDialog.h"
#include "HalviTestSupport.h"
#include "PEnvUtil.h"
#include "QCefView.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QStackedWidget>
// Synthetic moves carry the pressed button (otherwise QTest only moves the cursor).
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace halvitest;
using breathlighttest::ScopedTranslation;
using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The assistant page and sign-in pages on local servers; production and pre-release bases are
// two servers, so each request shows which base a window used.
class HalviDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(production.start());
        ASSERT_TRUE(preRelease.start());
        for (TestHttpServer *server : { &production, &preRelease })
            server->setReply("/smartSecretary", TestHttpReply::html("<title>Halvi</title>"));
        prodBase = std::make_unique<ScopedEnv>("TEV_ASSISTANT_PRODUCTIONBASE",
                                               production.baseUrl().toUtf8());
        preBase
            = std::make_unique<ScopedEnv>("TEV_ASSISTANT_PREBASE", preRelease.baseUrl().toUtf8());
    }

    template<class T> T *child(QWidget &window, const char *name)
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    ScopedServerEnv serverEnv{ "online" };
    TestHttpServer production;
    TestHttpServer preRelease;
    std::unique_ptr<ScopedEnv> prodBase, preBase;
    RecordingContext context;
};

TEST_F(HalviDialogTest, InitialSizeAndPlace)
{
    ScopedContext registered(&context);
    HalviDialog dialog(nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(str(dialog.windowTitle()), "Ovari");
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // The native window is made translucent, so a compositing manager can show through it.
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_GT(dialog.windowHandle()->format().alphaBufferSize(), 0);
    EXPECT_EQ(dialog.size(), QSize(808, 780));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dialog.pos(),
              area.topLeft() + QPoint((area.width() - 808) / 2, (area.height() - 780) / 2));

    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
    EXPECT_EQ(child<QWidget>(dialog, "widgetBg")->geometry(), QRect(0, 0, 808, 780));
    EXPECT_EQ(child<QStackedWidget>(dialog, "container")->geometry(), QRect(0, 82, 808, 698));
    EXPECT_EQ(child<QPushButton>(dialog, "pushButton_Close")->pos(), QPoint(766, 21));
    EXPECT_EQ(child<QLabel>(dialog, "label")->size(), QSize(808, 82));
    screenshot(&dialog, QStringLiteral("HalviDialog"));

    child<QPushButton>(dialog, "pushButton_Close")->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(HalviDialogTest, GripStopsAtTheSizeLimits)
{
    ScopedContext registered(&context);
    HalviDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(
        waitUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
    auto *grip = dialog.findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);

    const struct
    {
        QPoint drag;
        QSize size;
    } cases[] = {
        { { 400, 0 }, { 1024, 780 } }, // wider than 1024 stops there
        { { -300, 0 }, { 808, 780 } }, // narrower than 808 stops there
        { { 0, -500 }, { 808, 518 } }, // lower than 518 stops there
        { { 100, 50 }, { 908, 830 } }, // within the limits (and the screen) it follows
    };
    for (const auto &c : cases) {
        dialog.resize(808, 780);
        // Let the window settle (repaint, and its clip where nothing composes it).
        spinFor(100);
        const QPoint start(grip->width() / 2, grip->height() / 2);
        const QPoint end = grip->mapToGlobal(start) + c.drag;
        QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(grip, start + c.drag);
        // Released where the pointer is, relative to the grip that moved with the corner.
        QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, grip->mapFromGlobal(end));
        EXPECT_TRUE(waitUntil([&] { return dialog.size() == c.size; }, 2000))
            << c.drag.x() << "," << c.drag.y() << " gave " << dialog.width() << "x"
            << dialog.height();
        // The page area follows the dialog.
        EXPECT_EQ(child<QStackedWidget>(dialog, "container")->geometry(),
                  QRect(0, 82, dialog.width(), dialog.height() - 82));
    }
}

TEST_F(HalviDialogTest, DraggedByItsHeaderNotByThePage)
{
    ScopedContext registered(&context);
    HalviDialog dialog(nullptr);
    dialog.show();
    QCefView *view = pageViewOf(&dialog);
    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));

    auto *header = child<QLabel>(dialog, "label");
    const QPoint start = dialog.pos();
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    QTest::mouseMove(header, QPoint(150, 70));
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 30));
    // The header moved with the pointer: the pointer is back over the press point.
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 30));

    // The page's own window takes its presses; the dialog stays.
    QWindow *page = nullptr;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->parent() && window->parent()->parent() == dialog.windowHandle())
            page = window;
    }
    ASSERT_NE(page, nullptr);
    const QPoint moved = dialog.pos();
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(page, QPoint(260, 260));
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(260, 260));
    spinFor(200);
    EXPECT_EQ(dialog.pos(), moved);
}

TEST_F(HalviDialogTest, PagePerEnvironment)
{
    const struct
    {
        const char *env;
        TestHttpServer *server;
        const char *query;
    } cases[] = {
        { "online", &production, "channel=1000000239&ce=warehouse" },
        { "pre", &preRelease, "env=pre&channel=1000000239&ce=warehouse" },
        { "daily", &preRelease, "env=pre&channel=1000000239&ce=warehouse" },
    };
    ScopedContext registered(&context);
    for (const auto &c : cases) {
        production.clearRequests();
        preRelease.clearRequests();
        PEnvUtil::setEnv(QString::fromLatin1(c.env));
        HalviDialog dialog(nullptr);
        EXPECT_EQ(str(dialog.pageUrl()),
                  str(c.server->url(QStringLiteral("/smartSecretary?") + c.query)));
        ASSERT_TRUE(waitUntil([&] { return c.server->requestCount("/smartSecretary") == 1; }))
            << c.env;
        EXPECT_EQ(c.server->requests("/smartSecretary").first().query.toStdString(), c.query);
        // The other environment's server is not asked for the page (icons of the last case's
        // page may still come in).
        const TestHttpServer &other = c.server == &production ? preRelease : production;
        EXPECT_EQ(other.requestCount("/smartSecretary"), 0) << c.env;

        // navigateToOvari loads the same page again.
        QSignalSpy loaded(pageViewOf(&dialog), SIGNAL(loadEnd(int)));
        ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
        dialog.navigateToOvari();
        EXPECT_TRUE(waitUntil([&] { return c.server->requestCount("/smartSecretary") == 2; }));
    }
}

// Each sign-in page sends the browser on to the next one; the last one stays.
QByteArray signInPage(const char *next)
{
    return QByteArray("<title>sign in</title><script>")
        + (next ? QByteArray("setTimeout(function(){location.replace('") + next + "')}, 100);"
                : QByteArray())
        + "</script>";
}

TEST_F(HalviDialogTest, SignInRedirectChainShowsOneBox)
{
    production.setReply("/smartSecretary", TestHttpReply::html(signInPage("/sso/login?step=1")));
    production.setReply("/sso/login?step=1", TestHttpReply::html(signInPage("/sso/login?step=2")));
    production.setReply("/sso/login?step=2", TestHttpReply::html(signInPage("/sso/login?step=3")));
    production.setReply("/sso/login?step=3", TestHttpReply::html(signInPage(nullptr)));

    ScopedContext registered(&context);
    QWidget owner;
    owner.show();
    HalviDialog dialog(&owner);
    dialog.show();
    // The box stays open until the page has arrived at the last sign-in address.
    QSignalSpy addresses(pageViewOf(&dialog), SIGNAL(addressChanged(QString)));
    const QString last = production.url("/sso/login?step=3");
    auto arrived = [&] {
        for (const QList<QVariant> &args : addresses) {
            if (args.at(0).toString() == last)
                return true;
        }
        return false;
    };
    SignInBoxCloser closer(arrived);
    ASSERT_TRUE(waitUntil(arrived, 20000));
    ASSERT_TRUE(waitUntil([&] { return closer.boxes() >= 1; }));
    spinFor(800);
    EXPECT_EQ(closer.boxes(), 1);
    EXPECT_EQ(closer.drawnBoxes(), 1) << "its text and button were not on the screen";
    EXPECT_EQ(closer.lastParent(), &dialog);
    EXPECT_FALSE(dialog.isVisible());
    // The dialog's parent widget hides with it.
    EXPECT_FALSE(owner.isVisible());
}

// The box opens while the page's address change is being delivered; what the screen shows of it
// holds its text, its icon and its button, with each of the program's translations.
TEST_F(HalviDialogTest, SignInBoxIsDrawnOnTheScreen)
{
    production.setReply("/smartSecretary", TestHttpReply::html(signInPage("/sso/login?back=1")));
    production.setReply("/sso/login?back=1", TestHttpReply::html(signInPage(nullptr)));
    ScopedContext registered(&context);
    for (const char *locale : { "zh_CN", "ru_RU" }) {
        ScopedTranslation translation(QString::fromLatin1(locale));
        ASSERT_TRUE(translation.loaded()) << locale;
        HalviDialog dialog(nullptr);
        dialog.show();
        SignInBoxCloser closer({}, QStringLiteral("SignInBox-") + QLatin1String(locale));
        ASSERT_TRUE(waitUntil([&] { return closer.boxes() == 1; }, 20000)) << locale;
        EXPECT_EQ(closer.drawnBoxes(), 1)
            << locale << ": its text and button were not on the screen";
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(HalviDialogTest, CapitalLoginIsNoSignInPage)
{
    production.setReply("/smartSecretary", TestHttpReply::html(signInPage("/sso/Login")));
    production.setReply("/sso/Login", TestHttpReply::html(signInPage(nullptr)));
    ScopedContext registered(&context);
    HalviDialog dialog(nullptr);
    dialog.show();
    SignInBoxCloser closer;
    ASSERT_TRUE(waitUntil([&] { return production.requestCount("/sso/Login") == 1; }));
    spinFor(800);
    EXPECT_EQ(closer.boxes(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(HalviDialogTest, PopupsReachTheRegisteredContext)
{
    ScopedContext registered(&context);
    HalviDialog dialog(nullptr);
    dialog.show();
    QCefView *view = pageViewOf(&dialog);
    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    runScript(view, QStringLiteral("window.open('/answer?id=3', 'answer')"));
    ASSERT_TRUE(waitUntil([&] { return !context.popups.isEmpty(); }));
    EXPECT_EQ(str(context.popups.first().first), str(production.url("/answer?id=3")));
    EXPECT_EQ(str(context.popups.first().second), "answer");
}

} // namespace
