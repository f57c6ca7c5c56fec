/*
 * Shows short tips as windows whose whole life is driven by the event loop. showTip creates the
 * widget, fills in the text, sizes and places it, then starts showAnimation, whose last step
 * deletes the widget; a toast that is shown this way must therefore be created with new. The
 * durations sit in one file-wide value that is read when a tip starts, so setTiming does not
 * affect tips already showing.
 */
#include "Toast.h"

#include "ui_Toast.h"

#include "PlatformWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {
Toast::Timing g_timing;
} // namespace

Toast::Toast(QWidget *parent) : QWidget(parent), ui(new Ui::ToastClass)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    PlatformWindow::clipTranslucent(this);
}

Toast::~Toast()
{
    delete ui;
}

void Toast::setText(const QString &text)
{
    ui->label->setText(text);
}

void Toast::showAnimation(int holdMs)
{
    const int fadeMs = g_timing.fadeMs;
    auto *fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(fadeMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    show();

    // The hold includes the fade-in: with 1000 ms fades and a 4000 ms hold, the tip is opaque for
    // about 3000 ms and closes after about 5000 ms.
    QTimer::singleShot(holdMs, this, [this, fadeMs]() {
        auto *fadeOut = new QPropertyAnimation(this, "windowOpacity", this);
        fadeOut->setDuration(fadeMs);
        fadeOut->setStartValue(1.0);
        fadeOut->setEndValue(0.0);
        connect(fadeOut, &QPropertyAnimation::finished, this, [this]() {
            close();
            deleteLater();
        });
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QPoint Toast::tipPosition(const QSize &screenSize, int tipWidth)
{
    // Centred, with the top edge at 70% of the height: 1920x1080 and a width of 200 give (860,
    // 756).
    return QPoint((screenSize.width() - tipWidth) / 2, screenSize.height() * 7 / 10);
}

void Toast::showTip(const QString &text, QWidget *parent)
{
    auto *toast = new Toast(parent);
    toast->setWindowFlags(toast->windowFlags() | Qt::WindowStaysOnTopHint);
    toast->setText(text);
    // Must precede the move, since centring uses the final width.
    toast->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        toast->move(tipPosition(screen->geometry().size(), toast->width()));
    toast->showAnimation(g_timing.tipHoldMs);
}

void Toast::setTiming(const Timing &timing)
{
    g_timing = timing;
}

Toast::Timing Toast::timing()
{
    return g_timing;
}

void Toast::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0));
    painter.drawRect(rect());
}
