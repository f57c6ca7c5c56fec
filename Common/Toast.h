#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace Ui {
class ToastClass;
}

// A self-deleting tip window: a dark rounded label that fades in, stays, fades out and deletes
// itself. GUI thread only.
class Toast : public QWidget
{
    Q_OBJECT
public:
    struct Timing
    {
        int fadeMs = 1000; // each of the two fades
        int tipHoldMs = 4000; // showTip: from the start to the fade-out
    };

    explicit Toast(QWidget *parent = nullptr);
    ~Toast() override;

    void setText(const QString &text);
    // Fades in, and after `holdMs` (counted from now) fades out, closes and deletes the tip.
    void showAnimation(int holdMs);

    // A tip for `text`, centred near the bottom of the primary screen, on top of other windows.
    // The parent (may be null) owns it but does not move it.
    static void showTip(const QString &text, QWidget *parent = nullptr);

    // Where showTip places a tip of `tipWidth` on a screen of `screenSize`.
    static QPoint tipPosition(const QSize &screenSize, int tipWidth);

    // Durations of every tip started afterwards (tests shorten them).
    static void setTiming(const Timing &timing);
    static Timing timing();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ToastClass *ui;
};
