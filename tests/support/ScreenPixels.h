#pragma once

// What the display shows of a window, read back from the X server. QWidget::grab paints the
// widget off screen and so proves nothing about what the user sees; a window that is mapped but
// never drawn shows one flat colour there.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace tevtest {

// The widget's area as the screen shows it.
inline QImage screenPicture(const QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// True when the picture holds a drawing: more than one colour, and none covering more than 97%
// of it.
inline bool holdsDrawing(const QImage &picture)
{
    if (picture.isNull() || picture.width() * picture.height() == 0)
        return false;
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    const int commonest = *std::max_element(counts.cbegin(), counts.cend());
    return counts.size() > 1 && commonest * 100 <= picture.width() * picture.height() * 97;
}

// Every part shows a drawing on the screen.
inline bool drawnOnScreen(const QList<QWidget *> &parts)
{
    return !parts.isEmpty() && std::all_of(parts.cbegin(), parts.cend(), [](QWidget *part) {
        return part && part->isVisible() && holdsDrawing(screenPicture(part));
    });
}

// The parts of a message box that must show: its text, its icon and its buttons.
inline QList<QWidget *> messageBoxParts(QWidget *window)
{
    QList<QWidget *> parts;
    auto *box = qobject_cast<QMessageBox *>(window);
    if (!box)
        return parts;
    parts << box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))
          << box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    for (QAbstractButton *button : box->buttons())
        parts << button;
    return parts;
}

// Saves the picture to $TEV_TEST_SCREENSHOTS/<name>.png when that folder is set.
inline void savePicture(const QImage &picture, const QString &name)
{
    const QString folder = qEnvironmentVariable("TEV_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Watches for modal windows, which run their own loop: from a timer, finds a visible top-level
// widget that `match` accepts, waits until each of its `parts` shows a drawing on the screen (at
// most timeoutMs after it showed), keeps its screen picture (saved as `name`), then calls
// `answer`, which closes it and returns true, or returns false to be asked again at the next
// round. Never runs an event loop of its own.
class ModalWatch : public QObject
{
public:
    ModalWatch(std::function<bool(QWidget *)> match,
               std::function<QList<QWidget *>(QWidget *)> parts,
               std::function<bool(QWidget *)> answer, QString name, int timeoutMs = 10000)
        : m_match(std::move(match)), m_parts(std::move(parts)), m_answer(std::move(answer)),
          m_name(std::move(name)), m_timeoutMs(timeoutMs)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // Windows seen, and of them those drawn on the screen before they were answered.
    int seen() const { return m_seen; }
    int drawn() const { return m_drawn; }
    QWidget *lastWindow() const { return m_last; }
    const QImage &lastPicture() const { return m_picture; }

private:
    void poll()
    {
        QWidget *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && m_match(widget))
                window = widget;
        }
        if (!window)
            return;
        if (window != m_open) {
            m_open = window;
            m_last = window;
            ++m_seen;
            m_checked = false;
            m_since.start();
        }
        if (!m_checked) {
            const bool drawn = drawnOnScreen(m_parts(window));
            if (!drawn && m_since.elapsed() < m_timeoutMs)
                return;
            m_checked = true;
            m_drawn += drawn ? 1 : 0;
            m_picture = screenPicture(window);
            savePicture(m_picture, m_name);
        }
        if (m_answer(window))
            m_open = nullptr;
    }

    std::function<bool(QWidget *)> m_match;
    std::function<QList<QWidget *>(QWidget *)> m_parts;
    std::function<bool(QWidget *)> m_answer;
    QString m_name;
    int m_timeoutMs;
    QTimer m_timer;
    QElapsedTimer m_since;
    QPointer<QWidget> m_open;
    QPointer<QWidget> m_last;
    QImage m_picture;
    bool m_checked = false;
    int m_seen = 0;
    int m_drawn = 0;
};

} // namespace tevtest
