#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QWidget>

class PTevCefView;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace Ui {
class HalviWindow;
}

// A variant of the assistant dialog: a frameless window with a header picture, a close button
// and a grey one-pixel border, sized by the screen's dots per inch.
class HalviWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HalviWindow(QWidget *parent);
    ~HalviWindow() override;

    QString pageUrl() const { return m_url; }

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onFullscreenModeChange(bool fullscreen);
    void onCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module, QString todo,
                             QString param);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    // Sizes the window for a request of w x h plus its border (PPopupGeometry::scaledSize) and
    // centres it on the primary screen.
    void setSize(int w, int h);
    void navigateToOvari();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::HalviWindow *ui;
    QIcon m_icon;
    QPoint m_dragStartPos;
    QPoint m_dragStartMousePos;
    QPoint m_dragOffset;
    QString m_url;
    PTevCefView *m_view = nullptr;
};
