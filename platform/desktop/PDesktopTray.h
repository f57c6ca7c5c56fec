#pragma once

#include <QObject>
#include <QPointer>

#include <QMenu>
class QSystemTrayIcon;

// The dock's stand-in: a tray icon, where the desktop offers a tray. Activating it asks for
// the (possibly hidden) main window; its menu holds "Quit". Without a tray nothing is shown and
// the other ways back to the window (a second start) still work.
class PDesktopTray : public QObject
{
    Q_OBJECT
public:
    explicit PDesktopTray(const QIcon &icon, QObject *parent = nullptr);
    ~PDesktopTray() override;

    bool isShown() const;
    QMenu *menu() const { return m_menu; }

signals:
    void reopenRequested();
    void quitRequested();

private:
    QPointer<QMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
};
