/*
 * Declares a dialog that keeps one page address and one page view, with slots for what a page view
 * reports.
 */
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class PTevCefView;
class QResizeEvent;

namespace Ui {
class HalviWebView;
}

// A bare variant of the assistant dialog: a frameless dialog that is all page.
class HalviWebView : public QDialog
{
    Q_OBJECT
public:
    explicit HalviWebView(QWidget *parent);
    ~HalviWebView() override;

    QString pageUrl() const { return m_url; }

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onFullscreenModeChange(bool fullscreen);
    void onCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module, QString todo,
                             QString param);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    void navigateToOvari();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Owned by the dialog and deleted in its destructor.
    Ui::HalviWebView *ui;
    QIcon m_icon;
    // Null until the constructor creates it; onCefAddressChanged and navigateToOvari use it
    // unchecked.
    PTevCefView *m_view = nullptr;
    QString m_url;
};
