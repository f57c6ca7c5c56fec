#include "PQuitShortcut.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

PQuitShortcut::PQuitShortcut(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

PQuitShortcut::~PQuitShortcut()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool PQuitShortcut::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press reaches its window first (a widget window, or a page's own window), so
    // one look at the windows sees each press once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods
        = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    if (key->key() != Qt::Key_Q || mods != Qt::ControlModifier || key->isAutoRepeat())
        return false;
    emit activated();
    return true;
}
