#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// One tab of a header strip, or one strip button. Ordinary page tabs carry a close button that
// shows while the tab is selected. Titles come from pages and are shown as plain text.
class PBrowserTabItemX : public QWidget
{
    Q_OBJECT
public:
    enum TabType {
        PageTab = 0,     // closable; title and URL follow the page
        HomeTab = 1,     // never closed; its URL follows the page
        FunctionTab = 2, // title and URL fixed when opened
        AddButton = 3,
        BackButton = 4,
        RightButton = 5,
    };

    PBrowserTabItemX(QWidget *parent, TabType type, QString title);

    // Fixes the size at (min(w, 210), min(h, 41)).
    void changeSize(int w, int h);
    void setSelected(bool selected);
    bool isSelected() const { return selected; }
    // Page tabs only.
    void setText(const QString &text);
    QString text() const { return title; }
    // Page and home tabs only.
    void setUrl(const QString &url);
    // Gives the title label (6/10 of the width) - 30 pixels, hidden when that leaves nothing.
    void adjustLabelWidth();

    // "主页" / "Home" and "新的标签页" / "New Tab" by the locale's language; empty for other types.
    static QString defaultTitle(TabType type, const QLocale &locale = QLocale::system());

    static constexpr int MaxWidth = 210;
    static constexpr int MaxHeight = 41;

    TabType type;

signals:
    void clicked();
    void closeClicked();
    void doubleClicked();

public slots:
    void onCloseBtnClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLabelWidth(int width);

    bool selected = false;
    QString title;

public:
    QString url;

private:
    QHBoxLayout *layout = nullptr;
    QWidget *unused = nullptr;
    QLabel *label = nullptr;
    QPushButton *closeButton = nullptr;
};
