/*
 * Takes a tab item or a page view out of use at once and leaves its deletion to the event loop.
 */
#include "PTabRetire.h"

#include <QLayout>
#include <QStackedWidget>
#include <QWidget>

namespace PTabRetire {

void retireTabItem(QWidget *tabItem)
{
    if (!tabItem)
        return;
    tabItem->blockSignals(true);
    if (QWidget *parent = tabItem->parentWidget()) {
        if (QLayout *layout = parent->layout())
            layout->removeWidget(tabItem);
    }
    tabItem->hide();
    // From here no parent would delete the item; only the deleteLater() below does.
    tabItem->setParent(nullptr);
    tabItem->deleteLater();
}

void retirePageView(QWidget *view, QStackedWidget *stack)
{
    if (!view)
        return;
    view->blockSignals(true);
    if (stack)
        stack->removeWidget(view);
    view->hide();
    view->deleteLater();
}

} // namespace PTabRetire
