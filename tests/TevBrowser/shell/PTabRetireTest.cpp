// Retiring closed tabs: their items and page views hear no more signals, yet whatever watches
// their end (Qt's own style sheet caches among them) still hears of it, so a closed tab leaves
// nothing behind.
#include "PBrowserTabItemX.h"
#include "PTabRetire.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTest>

#include <functional>

#include <malloc.h>

namespace {

void deleteRetired()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PTabRetire, RetiredWidgetsHearNoSignalsButStillAnnounceTheirEnd)
{
    QWidget strip;
    auto *layout = new QHBoxLayout(&strip);
    QStackedWidget stack;
    strip.show();
    stack.show();
    struct Case
    {
        const char *name;
        QWidget *widget;
        std::function<void(QWidget *)> retire;
    };
    auto *tab = new PBrowserTabItemX(&strip, PBrowserTabItemX::PageTab, QStringLiteral("t"));
    layout->addWidget(tab);
    auto *view = new QWidget;
    view->setStyleSheet(QStringLiteral("QWidget{background: white;}"));
    stack.addWidget(view);
    stack.setCurrentWidget(view);
    const Case cases[] = {
        { "tab item", tab, [](QWidget *w) { PTabRetire::retireTabItem(w); } },
        { "page view", view, [&](QWidget *w) { PTabRetire::retirePageView(w, &stack); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int late = 0;
        bool ended = false;
        QObject::connect(c.widget, &QObject::objectNameChanged, [&] { ++late; });
        QObject::connect(c.widget, &QObject::destroyed, [&] { ended = true; });
        c.retire(c.widget);
        c.widget->setObjectName(QStringLiteral("late"));
        EXPECT_EQ(late, 0);
        EXPECT_FALSE(ended);
        deleteRetired();
        EXPECT_TRUE(ended);
    }
    EXPECT_EQ(layout->count(), 0);
    EXPECT_EQ(stack.count(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// Heap in use, in bytes.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Opens and retires a batch of styled tabs in a shown strip, as the window's tab strip does.
void openAndRetireTabs(QWidget &strip, int count)
{
    QList<PBrowserTabItemX *> tabs;
    for (int i = 0; i < count; ++i) {
        auto *tab = new PBrowserTabItemX(&strip, PBrowserTabItemX::PageTab, QStringLiteral("t"));
        strip.layout()->addWidget(tab);
        tab->show();
        tab->setSelected(i % 2 == 0);
        tabs << tab;
    }
    QCoreApplication::processEvents();
    for (PBrowserTabItemX *tab : tabs)
        PTabRetire::retireTabItem(tab);
    deleteRetired();
}

TEST(PTabRetire, ClosedStyledTabsLeaveNoHeapBehind)
{
    QWidget strip;
    new QHBoxLayout(&strip);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    // The first batches fill what is made once (style, pixmaps, fonts) and grow the tables that
    // hold a batch's entries; later batches find them made.
    const int kTabs = 200;
    for (int i = 0; i < 2; ++i)
        openAndRetireTabs(strip, kTabs);
    const size_t before = heapInUse();
    for (int i = 0; i < 2; ++i)
        openAndRetireTabs(strip, kTabs);
    const size_t after = heapInUse();
    // A tab whose style sheet caches outlived it kept about 400 bytes here.
    EXPECT_LT(after, before + 2 * kTabs * 200) << "grew by " << (after - before) << " bytes";
}
#endif

} // namespace
