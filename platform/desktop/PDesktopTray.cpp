/*
 * Turns clicks on a tray icon and its menu into two signals; the menu is built even without a
 * tray, so menu() still serves Quit.
 */
#include "PDesktopTray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

PDesktopTray::PDesktopTray(const QIcon &icon, QObject *parent)
    : QObject(parent), m_menu(new QMenu)
{
    QAction *quit = m_menu->addAction(tr("Quit"));
    connect(quit, &QAction::triggered, this, &PDesktopTray::quitRequested);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setContextMenu(m_menu);
    m_tray->setToolTip(QStringLiteral("TevBrowser"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            emit reopenRequested();
    });
    m_tray->show();
}

PDesktopTray::~PDesktopTray()
{
    // The tray icon does not own its context menu, so both are deleted here, the icon first while
    // the menu it points to still exists.
    delete m_tray;
    delete m_menu.data();
}

bool PDesktopTray::isShown() const
{
    return m_tray && m_tray->isVisible();
}
