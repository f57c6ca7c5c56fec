/*
 * Hosts a stack of browser pages in a dialog and passes each tab operation on to one manager
 * object, which creates and finds the views. The dialog keeps its own list of the tabs that
 * received a view; opening adds to it and closing removes from it. The destructor walks that list
 * to close what is left, so each way of opening a page must record its tab. The manager can vanish
 * before the dialog, hence the test before each use.
 */
#include "MainBrowserView.h"

#include "BrowserContentWrapper.h"
#include "PBrowserTabItemX.h"
#include "PTevCefView.h"
#include "ui_MainBrowserView.h"

#include <QResizeEvent>
#include <QStackedWidget>

MainBrowserView::MainBrowserView(QWidget *parent) : QDialog(parent), ui(new Ui::MainBrowserView)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_wrapper = new BrowserContentWrapper(ui->container, parent);
    // Without a parent there is nobody to receive the events, though pages still work. The
    // parent's slots are looked up by name at run time.
    if (!parent)
        return;
    connect(m_wrapper, SIGNAL(onFocus()), parent, SLOT(onFocus()));
    connect(m_wrapper, SIGNAL(onNewTab(QString,QString)), parent, SLOT(onNewTab(QString,QString)));
    connect(m_wrapper, SIGNAL(onWmsLoginChanged(bool)), parent, SLOT(onWmsLoginChanged(bool)));
    connect(m_wrapper, SIGNAL(onNavigationState(bool,bool)), parent,
            SLOT(onNavigationState(bool,bool)));
    connect(m_wrapper, SIGNAL(fullscreenModeChanged(bool)), parent,
            SLOT(onFullscreenModeChange(bool)));
    connect(m_wrapper, SIGNAL(requestCLoseTabPage(PBrowserTabItemX*)), parent,
            SLOT(requestCLoseTabPage(PBrowserTabItemX*)));
}

MainBrowserView::~MainBrowserView()
{
    // The page views go with this dialog, the manager only later: it forgets every view first,
    // and no view or page of the stack may reach it any more, so none of its slots runs on a
    // view or a stack that is being destroyed.
    if (m_wrapper) {
        // Calls the manager directly: the dialog's own closePage() would change m_tabs during the
        // loop.
        for (PBrowserTabItemX *tab : qAsConst(m_tabs))
            m_wrapper->closePage(tab);
        m_tabs.clear();
        // findChildren() searches all levels, so widgets nested inside a page are cut off as well.
        const QList<QWidget *> pages = ui->container->findChildren<QWidget *>();
        for (QWidget *page : pages)
            disconnect(page, nullptr, m_wrapper, nullptr);
        disconnect(ui->container, nullptr, m_wrapper, nullptr);
        m_wrapper->deleteLater();
    }
    delete ui;
}

// Null once the manager has been destroyed.
BrowserContentWrapper *MainBrowserView::wrapper() const
{
    return m_wrapper;
}

void MainBrowserView::resizeEvent(QResizeEvent *event)
{
    ui->container->setGeometry(0, 0, width(), height());
    QDialog::resizeEvent(event);
}

QWidget *MainBrowserView::add(PBrowserTabItemX *tab)
{
    if (!m_wrapper)
        return nullptr;
    PTevCefView *view = m_wrapper->add(tab);
    // Adding the same tab twice keeps one entry, and a tab without a view gets none.
    if (view && !m_tabs.contains(tab))
        m_tabs.append(tab);
    return view;
}

void MainBrowserView::home(PBrowserTabItemX *tab)
{
    if (!m_wrapper)
        return;
    m_wrapper->home(tab);
    // home() returns nothing, so viewOf() is asked whether a view now exists.
    if (m_wrapper->viewOf(tab) && !m_tabs.contains(tab))
        m_tabs.append(tab);
}

void MainBrowserView::active(PBrowserTabItemX *tab)
{
    if (m_wrapper)
        m_wrapper->active(tab);
}

void MainBrowserView::forward(PBrowserTabItemX *tab)
{
    if (m_wrapper)
        m_wrapper->forward(tab);
}

void MainBrowserView::back(PBrowserTabItemX *tab)
{
    if (m_wrapper)
        m_wrapper->back(tab);
}

void MainBrowserView::refresh(PBrowserTabItemX *tab)
{
    if (m_wrapper)
        m_wrapper->refresh(tab);
}

void MainBrowserView::closePage(PBrowserTabItemX *tab)
{
    // Forgotten even when the manager is gone, so the destructor does not close it a second time.
    m_tabs.removeAll(tab);
    if (m_wrapper)
        m_wrapper->closePage(tab);
}
