/*
 * Takes one print task list window through its life in order: a message before any view exists,
 * the first show, the page load, then a second show. The stack's page count and the number of
 * browser views tell whether a view was made, and two signal spies tell whether the page was
 * loaded. The steps build on each other, so they can't be reordered.
 */
#include "PPrintTaskListWindow.h"
#include "PTevCefView.h"

#include "EventWait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

TEST(PPrintTaskListWindow, PageViewIsMadeOnceOnTheFirstShow)
{
    PPrintTaskListWindow window(nullptr);
    EXPECT_EQ(PPrintTaskListWindow::instance, &window);
    EXPECT_EQ(window.objectName(), "PPrintTaskListWindow");
    EXPECT_EQ(int(window.windowFlags()), 0xC80B);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_EQ(window.size(), QSize(680, 480));
    QStackedWidget *stack = window.findChild<QStackedWidget *>("stackedWidget_cefHybridViewRegion");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->count(), 1);

    // Before the first show a message reaches nothing and makes no view.
    window.updatePrintListStatus("{\"tasks\":[]}");
    EXPECT_TRUE(window.findChildren<PTevCefView *>().isEmpty());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showPrintListStatus();
    const QList<PTevCefView *> views = window.findChildren<PTevCefView *>();
    // Stops here when no view exists, since first() must not be called on an empty list.
    ASSERT_EQ(views.size(), 1);
    PTevCefView *view = views.first();
    EXPECT_EQ(view->objectName(), "PTevCefView");
    EXPECT_EQ(view->parentWidget(), stack);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->currentWidget(), view);

    // The spies see only signals sent after this point, so they must be attached before the event
    // loop runs again and the load can end.
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    QSignalSpy addresses(view, SIGNAL(addressChanged(QString)));
    EXPECT_TRUE(tevtest::waitUntil([&] { return !loads.isEmpty(); }));
    ASSERT_FALSE(addresses.isEmpty());
    // Only the end of the address is compared, so whatever stands before the application path does
    // not matter.
    const QString expected = QCoreApplication::applicationDirPath() + "/login/logTest.html";
    EXPECT_TRUE(addresses.last().at(0).toString().endsWith(expected))
        << addresses.last().at(0).toString().toStdString();

    const QString shots = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!shots.isEmpty()) {
        tevtest::spinFor(1000);
        QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(shots + "/PPrintTaskListWindow.png");
    }

    // A second show makes no second view and does not load the page again.
    stack->setCurrentIndex(0);
    // With index 0 selected first, the check of the current widget proves that this call brings
    // the view forward again.
    window.showPrintListStatus();
    EXPECT_EQ(window.findChildren<PTevCefView *>().size(), 1);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->currentWidget(), view);
    // Gives an unwanted reload time to raise a second loadEnd before the count is checked.
    tevtest::spinFor(300);
    EXPECT_EQ(loads.size(), 1);
    window.updatePrintListStatus("{\"tasks\":[]}");
}
