// The content view dialog, never shown, so that no page view starts the engine: its form and
// flags, the manager's parent and signals, the forwarding operations, and its destruction ahead
// of the manager's.
#include "MainBrowserView.h"

#include "BrowserContentWrapper.h"
#include "MainBrowserViewOwner.h"
#include "PBrowserTabItemX.h"
#include "PBrowserUtil.h"
#include "PTevCefView.h"

#include "EventWait.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using olderwindowtest::ViewOwner;

TEST(MainBrowserView, FormFlagsAndTheManagersParent)
{
    ViewOwner owner;
    auto *dialog = new MainBrowserView(&owner);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("MainBrowserView"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog->windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
              Qt::Window | Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->isWindow());
    auto *stack = dialog->findChild<QStackedWidget *>(QStringLiteral("container"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->count(), 2);

    BrowserContentWrapper *wrapper = dialog->wrapper();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->parent(), &owner);
    EXPECT_EQ(PBrowserUtil::instance()->getCurrentBrowserContext(), wrapper);

    // The manager's events reach the owner's slots, not the dialog.
    emit wrapper->onNewTab(QStringLiteral("http://127.0.0.1:1/x"), QStringLiteral("frame"));
    emit wrapper->onFocus();
    emit wrapper->onWmsLoginChanged(true);
    emit wrapper->onNavigationState(true, false);
    emit wrapper->fullscreenModeChanged(true);
    emit wrapper->requestCLoseTabPage(nullptr);
    EXPECT_EQ(owner.calls, (QStringList{ "onNewTab http://127.0.0.1:1/x frame", "onFocus",
                                         "onWmsLoginChanged true", "onNavigationState true false",
                                         "onFullscreenModeChange true", "requestCLoseTabPage" }));

    // Tabs through the dialog: a view per tab in the dialog's stack.
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::PageTab, QStringLiteral("t"));
    tab.setUrl(QStringLiteral("about:blank"));
    QWidget *view = dialog->add(&tab);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), stack);
    dialog->active(&tab);
    EXPECT_EQ(stack->currentWidget(), view);
    dialog->back(&tab);
    dialog->forward(&tab);
    dialog->refresh(&tab);
    QPointer<QWidget> guardedView = view;
    dialog->closePage(&tab);
    EXPECT_EQ(wrapper->viewOf(&tab), nullptr);
    ASSERT_TRUE(tevtest::loopUntil([&] { return guardedView.isNull(); }, 3000));
    delete dialog;
}

TEST(MainBrowserView, TheDialogGoesFirstAndTheManagerLaterWithoutReachingAView)
{
    ViewOwner owner;
    for (int round = 0; round < 5; ++round) {
        auto *dialog = new MainBrowserView(&owner);
        PBrowserTabItemX home(nullptr, PBrowserTabItemX::HomeTab, QString());
        home.setUrl(QStringLiteral("about:blank"));
        PBrowserTabItemX page(nullptr, PBrowserTabItemX::PageTab, QString());
        page.setUrl(QStringLiteral("about:blank"));
        dialog->home(&home);
        dialog->add(&page);
        dialog->active(&page);
        QPointer<BrowserContentWrapper> wrapper = dialog->wrapper();
        QPointer<PTevCefView> view = wrapper->viewOf(&page);
        ASSERT_FALSE(view.isNull());

        delete dialog;
        EXPECT_TRUE(view.isNull()) << "the views go with the dialog";
        ASSERT_FALSE(wrapper.isNull()) << "the manager goes later";
        // In between, the manager holds no view and hears nothing more from views; what
        // reaches it from elsewhere touches no view.
        EXPECT_EQ(wrapper->viewOf(&home), nullptr);
        EXPECT_EQ(wrapper->viewOf(&page), nullptr);
        EXPECT_EQ(wrapper->homeView(), nullptr);
        for (PBrowserTabItemX *tab : { &home, &page }) {
            wrapper->active(tab);
            wrapper->back(tab);
            wrapper->forward(tab);
            wrapper->refresh(tab);
            wrapper->zoomPage(tab, 1.5);
            wrapper->clearCookies(tab);
            wrapper->sendToWeb(tab, QStringLiteral("reply"));
            wrapper->closePage(tab);
        }
        QMetaObject::invokeMethod(wrapper, "onBeforePopup", Q_ARG(QString, QStringLiteral("http://127.0.0.1:1/p")),
                                  Q_ARG(QString, QString()));
        ASSERT_TRUE(tevtest::loopUntil([&] { return wrapper.isNull(); }, 3000));
    }
    EXPECT_EQ(owner.calls.filter(QStringLiteral("onNewTab")).size(), 5);

    // Without a parent the manager has none either, and nothing is connected.
    auto *alone = new MainBrowserView(nullptr);
    QPointer<BrowserContentWrapper> wrapper = alone->wrapper();
    EXPECT_EQ(wrapper->parent(), nullptr);
    delete alone;
    ASSERT_TRUE(tevtest::loopUntil([&] { return wrapper.isNull(); }, 3000));
}
