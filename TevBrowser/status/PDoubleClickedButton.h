#pragma once

#include <QPushButton>

class QTimer;

// A push button that reports a single click (10 ms after a release that does not end a double
// click) and a double click as separate signals; clicked() and the rest stay as they are. A
// disabled button reports neither.
class PDoubleClickedButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PDoubleClickedButton(QWidget *parent);
    PDoubleClickedButton(const QString &text, QWidget *parent);
    PDoubleClickedButton(const QIcon &icon, const QString &text, QWidget *parent);

signals:
    void singleClicked();
    void doubleClicked();

protected:
    bool event(QEvent *e) override;

private:
    bool m_doubleClicked = false; // from a double-click event to the release that ends it
    QTimer *m_singleClickTimer;
};
