#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class BrowserContentWrapper;
class PBrowserTabItemX;
class QResizeEvent;
class QWidget;

namespace Ui {
class MainBrowserView;
}

// A frameless top-level dialog whose page stack is the tab contents manager's
// (BrowserContentWrapper): the owner creates its tabs through the dialog and forwards its
// navigation to it, and the manager's events reach the owner's slots onFocus(),
// onNewTab(QString,QString), onWmsLoginChanged(bool), onNavigationState(bool,bool),
// onFullscreenModeChange(bool) and requestCLoseTabPage(PBrowserTabItemX*).
//
// The manager's object parent is the dialog's parent, so it outlives the dialog's page views by
// a while: before they go, the dialog closes every page it opened (the manager forgets its views)
// and cuts the manager off the stack's signals; the manager is deleted later.
class MainBrowserView : public QDialog
{
    Q_OBJECT
public:
    explicit MainBrowserView(QWidget *parent);
    ~MainBrowserView() override;

    BrowserContentWrapper *wrapper() const;

    QWidget *add(PBrowserTabItemX *tab);
    void home(PBrowserTabItemX *tab);
    void active(PBrowserTabItemX *tab);
    void forward(PBrowserTabItemX *tab);
    void back(PBrowserTabItemX *tab);
    void refresh(PBrowserTabItemX *tab);
    void closePage(PBrowserTabItemX *tab);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::MainBrowserView *ui;
    QPointer<BrowserContentWrapper> m_wrapper;
    // The tabs whose pages were opened through the dialog and not closed yet (keys only).
    QList<PBrowserTabItemX *> m_tabs;
};
