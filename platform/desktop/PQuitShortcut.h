#pragma once

#include <QObject>

// Ctrl+Q anywhere in the program, the menu bar's Quit of the macOS build. It watches the key
// presses of every window of the application, so it also fires while a page (a window of its
// own inside the page view) has the keyboard focus. The key press is consumed.
class PQuitShortcut : public QObject
{
    Q_OBJECT
public:
    explicit PQuitShortcut(QObject *parent = nullptr);
    ~PQuitShortcut() override;

signals:
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
