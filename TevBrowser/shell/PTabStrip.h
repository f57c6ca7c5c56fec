#pragma once

#include <QList>
#include <QSize>

class PBrowserTabItemX;
class PStackTabItemLayout;
class QWidget;

// The width rule of the header's tab strips.
namespace PTabStrip {

// Lays the tabs out again: every tab item below tabList leaves the layout (the last found
// first); then each tab of `tabs`, in order, gets the width (S x 0.95 - 20) / ((n - 1) x 0.7 + 1)
// and the strip's height when `resize` (PBrowserTabItemX::changeSize limits both), goes back
// into the layout and lies under its left neighbour; the current tab stays on top. S is the
// strip's width, n the number of tabs. Nothing happens without tab items.
void relayout(QWidget *tabList, PStackTabItemLayout *layout, const QList<PBrowserTabItemX *> &tabs,
              const QSize &strip, bool resize, PBrowserTabItemX *current);

// The tab to select when the selected one closes: the first page or home tab of `tabs` in
// creation order (the home tab); the strip's child order changes with every restacking and
// would name a neighbour. Null when there is none.
PBrowserTabItemX *tabAfterClose(const QList<PBrowserTabItemX *> &tabs);

} // namespace PTabStrip
