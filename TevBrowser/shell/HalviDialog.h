#pragma once

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QString>

class PTevCefView;
class QMouseEvent;
class QResizeEvent;

namespace Ui {
class HalviDialog;
}

// The assistant dialog: the assistant's page in a borderless, rounded, shadowed dialog with a
// header picture and a close button, dragged by its header and resized with its size grip.
// When the page goes to a sign-in address the dialog hides and asks the user to sign in first.
class HalviDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HalviDialog(QWidget *parent);
    ~HalviDialog() override;

    void setVisible(bool visible) override;

    // Sizes the dialog to w x h (plus the shadow margin) and centres it on the primary screen.
    void initSize(int w, int h);
    // Loads the assistant page again.
    void navigateToOvari();
    // The assistant button of every main window: creates the dialog on first use (no parent),
    // reloads its page when hidden, saves "snapshot.png" and shows it. Returns the dialog.
    static HalviDialog *openAssistant(HalviDialog *dialog);

    QString pageUrl() const { return m_url; }

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onFullscreenModeChange(bool fullscreen);
    void onCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module, QString todo,
                             QString param);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    void webViewAdjust();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::HalviDialog *ui;
    QIcon m_icon;
    QPoint m_dragStartPos;
    QPoint m_dragStartMousePos;
    QPoint m_dragOffset;
    int m_margin = 0;
    PTevCefView *m_view = nullptr;
    QString m_url;
};
