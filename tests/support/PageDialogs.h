#pragma once

// The engine's own dialogs for a page's alert, confirm, prompt and leave question, as the user
// meets them: a message box (alert, confirm, the question before leaving a page) or the
// prompt's Qt Quick window. Found among the visible windows, read from the screen and answered
// with the mouse and the keyboard on the dialog's own window.

#include "EventWait.h"
#include "ScreenPixels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTest>

namespace tevtest {

// The area of the screen, as the screen shows it.
inline QImage screenPicture(const QRect &global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage();
}

// Clicks into a page's window, again every 200 ms, until `seen` holds (the page shows that it got
// the click): a page asks its leave question only once the user has used it.
template<class Seen> bool clickIntoPage(QWindow *page, Seen seen, int timeoutMs = 15000)
{
    QElapsedTimer since;
    return waitUntil(
        [&] {
            if (seen())
                return true;
            if (!since.isValid() || since.elapsed() >= 200) {
                QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
                since.start();
            }
            return false;
        },
        timeoutMs);
}

class PageDialog
{
public:
    // The page dialog shown now; empty (isOpen() false) when none is.
    static PageDialog shown()
    {
        PageDialog dialog;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                dialog.m_box = box;
        }
        if (dialog.m_box)
            return dialog;
        for (QWindow *window : QGuiApplication::allWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && quick->isVisible() && !qobject_cast<QQuickView *>(quick))
                dialog.m_prompt = quick;
        }
        return dialog;
    }

    bool isOpen() const
    {
        return (m_box && m_box->isVisible()) || (m_prompt && m_prompt->isVisible());
    }
    QString title() const
    {
        return m_box ? m_box->windowTitle() : m_prompt ? m_prompt->title() : QString();
    }
    QString message() const
    {
        if (m_box)
            return m_box->text();
        QQuickItem *text = promptItem("QQuickText");
        return text ? text->property("text").toString() : QString();
    }
    QStringList buttons() const
    {
        QStringList texts;
        if (m_box) {
            for (QAbstractButton *button : m_box->buttons())
                texts << button->text();
        }
        for (QQuickItem *button : promptItems("Button_"))
            texts << button->property("text").toString();
        return texts;
    }
    // The window's area on the screen.
    QRect frame() const
    {
        if (m_box)
            return QRect(m_box->mapToGlobal(QPoint(0, 0)), m_box->size());
        return m_prompt ? m_prompt->geometry() : QRect();
    }
    QImage picture() const { return screenPicture(frame()); }

    // The message, the icon or the answer field, and every button show a drawing on the screen.
    bool drawnOnScreen() const
    {
        if (m_box)
            return tevtest::drawnOnScreen(messageBoxParts(m_box));
        if (!m_prompt)
            return false;
        QList<QQuickItem *> parts = promptItems("Button_");
        parts << promptItem("QQuickText") << promptItem("TextField_");
        for (QQuickItem *part : parts) {
            if (!part || !holdsDrawing(screenPicture(globalRect(part))))
                return false;
        }
        return parts.size() > 2;
    }

    // Presses the button with that text with the mouse.
    bool click(const QString &text) const
    {
        if (m_box) {
            for (QAbstractButton *button : m_box->buttons()) {
                if (button->text() == text) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
            }
            return false;
        }
        for (QQuickItem *button : promptItems("Button_")) {
            if (button->property("text").toString() == text) {
                clickItem(button);
                return true;
            }
        }
        return false;
    }

    // Clicks into the prompt's answer field, selects what it holds and types `text` over it
    // (letters, digits, '-' and ' '). The window is activated first, as a window manager does on
    // the click (this screen has none).
    bool type(const QString &text) const
    {
        QQuickItem *field = promptItem("TextField_");
        if (!field)
            return false;
        m_prompt->requestActivate();
        if (!QTest::qWaitForWindowActive(m_prompt.data()))
            return false;
        clickItem(field);
        QTest::keyClick(m_prompt.data(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(m_prompt.data(), c.toLatin1());
        return field->property("text").toString() == text;
    }

private:
    static QRect globalRect(QQuickItem *item)
    {
        const QPointF scene = item->mapToScene(QPointF(0, 0));
        return QRect(item->window()->mapToGlobal(scene.toPoint()),
                     QSize(int(item->width()), int(item->height())));
    }
    void clickItem(QQuickItem *item) const
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_prompt.data(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // The prompt's items whose class name starts with `type`, in the window's order.
    QList<QQuickItem *> promptItems(const char *type) const
    {
        QList<QQuickItem *> found;
        if (!m_prompt)
            return found;
        QList<QQuickItem *> pending{ m_prompt->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (QLatin1String(item->metaObject()->className()).startsWith(QLatin1String(type)))
                found << item;
            else
                pending = item->childItems() + pending;
        }
        return found;
    }
    // The first such item (a text: the first one that shows a text).
    QQuickItem *promptItem(const char *type) const
    {
        for (QQuickItem *item : promptItems(type)) {
            if (!item->property("text").toString().isEmpty() || qstrcmp(type, "QQuickText") != 0)
                return item;
        }
        return nullptr;
    }

    QPointer<QMessageBox> m_box;
    QPointer<QQuickWindow> m_prompt;
};

} // namespace tevtest
