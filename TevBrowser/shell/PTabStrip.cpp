/*
 * Rebuilds the overlapping tab row and picks the tab that follows a closed one. It relies on
 * PStackTabItemLayout for the positions, and its width rule uses the same 0.7 step.
 */
#include "PTabStrip.h"

#include "PBrowserTabItemX.h"
#include "PStackTabItemLayout.h"

#include <QDebug>
#include <QWidget>

namespace PTabStrip {

void relayout(QWidget *tabList, PStackTabItemLayout *layout, const QList<PBrowserTabItemX *> &tabs,
              const QSize &strip, bool resize, PBrowserTabItemX *current)
{
    if (!tabList || !layout)
        return;
    const QList<PBrowserTabItemX *> found = tabList->findChildren<PBrowserTabItemX *>();
    if (found.isEmpty() || tabs.isEmpty())
        return;
    for (int i = found.size() - 1; i >= 0; --i)
        layout->removeWidget(found.at(i));

    // A strip 1000 wide leaves 930; three tabs share it as 930 / 2.4, truncated to 387 each.
    const int remain = static_cast<int>(strip.width() * 0.95 - 20);
    qDebug() << "remainWidth" << remain;
    const int n = tabs.size();
    const int firstWidth = tabs.first()->width();
    qDebug() << "tabtotalsize" << static_cast<int>(firstWidth + firstWidth * (n - 1) * 0.7);
    const int tabWidth = static_cast<int>(remain / ((n - 1) * 0.7 + 1));

    for (int j = 0; j < n; ++j) {
        PBrowserTabItemX *tab = tabs.at(j);
        if (resize)
            tab->changeSize(tabWidth, strip.height());
        // Adding comes before restacking: stackUnder() needs both tabs to have the same parent,
        // and addWidget() moves the tab to the layout's parent widget.
        layout->addWidget(tab);
        if (j > 0)
            tab->stackUnder(tabs.at(j - 1));
    }
    // Each tab lies under its left neighbour; the selected one stays on top of them all.
    if (current)
        current->raise();
}

PBrowserTabItemX *tabAfterClose(const QList<PBrowserTabItemX *> &tabs)
{
    // The order of the list decides, and tabs of other types are skipped.
    for (PBrowserTabItemX *tab : tabs) {
        if (tab->type == PBrowserTabItemX::PageTab || tab->type == PBrowserTabItemX::HomeTab)
            return tab;
    }
    return nullptr;
}

} // namespace PTabStrip
