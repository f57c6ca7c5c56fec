#pragma once

class QStackedWidget;
class QWidget;

// Closing a tab often happens inside one of its own signals (its close button, its page asking to
// close). The tab item and its page view are therefore never deleted at once: they are cut off
// first, so that no late signal, child search or relayout finds them, and deleted later. Their
// signals are blocked rather than disconnected: destroyed() still comes (Qt unblocks it), and
// Qt's own caches keyed by the widget (its style sheet's rules) are dropped with it.
namespace PTabRetire {

// Blocks every signal of the tab item, hides it and takes it out of its parent (and so out
// of any layout and child search), then schedules its deletion. Null is ignored.
void retireTabItem(QWidget *tabItem);

// Blocks every signal of the page view, takes it out of the page stack and hides it, then
// schedules its deletion. The view keeps its parent until it goes, so its native window is never
// turned into a top-level one. Null is ignored.
void retirePageView(QWidget *view, QStackedWidget *stack);

} // namespace PTabRetire
