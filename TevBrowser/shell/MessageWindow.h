#pragma once

#include <QIcon>
#include <QMainWindow>

class PTevCefView;
class QEvent;
class QFocusEvent;

namespace Ui {
class MessageWindow;
}

// The message-centre pop-up under the header's bell: a frameless popup with a header picture,
// a close button and the warehouse system's message page. Hides itself when it loses
// activation.
class MessageWindow : public QMainWindow
{
    Q_OBJECT
public:
    // When the page view is made and its page loaded: at construction, or at the first
    // loadPage() or fresh().
    enum class Page { AtConstruction, Later };

    explicit MessageWindow(QWidget *parent, Page page = Page::AtConstruction);
    ~MessageWindow() override;

    bool eventFilter(QObject *obj, QEvent *event) override;

    // The bell button of every main window, before it places the window and shows it: creates
    // the window for `parent` on first use, otherwise refreshes it and hides it where shown.
    static MessageWindow *toggleFrom(MessageWindow *window, QWidget *parent);

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onFullscreenModeChange(bool fullscreen);
    void onCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module, QString todo,
                             QString param);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    // Makes the page view on the message page and loads it, once; later calls do nothing.
    void loadPage();
    // Reloads the page unless it is loading; loads it when it has not been made yet.
    void fresh();
    // Sizes the window for a request of _width x _height (PPopupGeometry::scaledSize) and lays
    // out its header and page for it.
    void setSize(int _width, int _height);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Ui::MessageWindow *ui;
    QIcon m_icon;
    PTevCefView *m_view = nullptr;
};
