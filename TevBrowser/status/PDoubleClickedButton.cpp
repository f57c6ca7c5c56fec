/*
 * Looks at mouse events before the base class handles them and derives two extra signals from them
 * with a flag and a one-shot timer.
 */
#include "PDoubleClickedButton.h"

#include <QEvent>
#include <QTimer>

PDoubleClickedButton::PDoubleClickedButton(QWidget *parent)
    : QPushButton(parent), m_singleClickTimer(new QTimer(this))
{
    m_singleClickTimer->setSingleShot(true);
    connect(m_singleClickTimer, SIGNAL(timeout()), this, SIGNAL(singleClicked()));
}

PDoubleClickedButton::PDoubleClickedButton(const QString &text, QWidget *parent)
    : PDoubleClickedButton(parent)
{
    setText(text);
}

PDoubleClickedButton::PDoubleClickedButton(const QIcon &icon, const QString &text,
                                           QWidget *parent)
    : PDoubleClickedButton(parent)
{
    setText(text);
    setIcon(icon);
}

bool PDoubleClickedButton::event(QEvent *e)
{
    // A disabled button does nothing: QPushButton drops its mouse events, and so does this.
    if (!isEnabled())
        return QPushButton::event(e);
    if (e->type() == QEvent::MouseButtonDblClick) {
        m_singleClickTimer->stop();
        m_doubleClicked = true;
        emit doubleClicked();
    } else if (e->type() == QEvent::MouseButtonRelease) {
        // A double click arrives as press, release, double-click event, release. The first release
        // starts the timer, the double-click event stops it if it is still running and sets the
        // flag, and the last release only clears the flag.
        if (m_doubleClicked)
            m_doubleClicked = false;
        else
            m_singleClickTimer->start(10);
    }
    return QPushButton::event(e);
}
