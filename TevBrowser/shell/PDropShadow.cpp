#include "PDropShadow.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>


namespace {

// Half the stand-in's side: far enough from the other corners for the blur to have faded.
constexpr int kHalf = 96;

// The part of a piece of the patch that holds any shadow: the rows and columns at its sides that
// are wholly transparent (under the shape) are left out, since painting them changes nothing.
QRect shadedPart(const QImage &image, const QRect &piece)
{
    int top = piece.bottom() + 1, bottom = piece.top() - 1;
    int left = piece.right() + 1, right = piece.left() - 1;
    for (int y = piece.top(); y <= piece.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = piece.left(); x <= piece.right(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = qMin(top, y);
            bottom = qMax(bottom, y);
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    return top > bottom ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

PDropShadow::PDropShadow(QWidget *shape, const QPointF &offset, const QColor &color, qreal blurRadius)
    : QWidget(shape->parentWidget()), m_shape(shape), m_offset(offset), m_color(color),
      m_blurRadius(blurRadius)
{
    setObjectName(QStringLiteral("dropShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_shape->installEventFilter(this);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    follow();
    stackUnder(m_shape);
    setVisible(m_shape->isVisibleTo(parentWidget()));
}

void PDropShadow::follow()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    update();
}

bool PDropShadow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        follow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_shape)
            setVisible(event->type() == QEvent::Show);
        break;
    case QEvent::ZOrderChange:
        if (watched == m_shape)
            stackUnder(m_shape);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QImage PDropShadow::shadowImage(const QSize &shapeSize, const QMargins &room) const
{
    // A stand-in of the shape's name and style sheet, without children, in a transparent
    // backdrop with the room the shape has around it in its parent.
    QWidget backdrop;
    backdrop.resize(shapeSize.grownBy(room));
    auto *standIn = new QWidget(&backdrop);
    standIn->setObjectName(m_shape->objectName());
    standIn->setStyleSheet(m_shape->styleSheet());
    standIn->setAttribute(Qt::WA_StyledBackground);
    standIn->setGeometry(QRect(QPoint(room.left(), room.top()), shapeSize));
    standIn->ensurePolished();
    auto render = [&backdrop] {
        QImage image(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        backdrop.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage plain = render();
    auto *effect = new QGraphicsDropShadowEffect(standIn);
    effect->setOffset(m_offset);
    effect->setColor(m_color);
    effect->setBlurRadius(m_blurRadius);
    standIn->setGraphicsEffect(effect);
    const QImage shadowed = render();

    // The effect draws the shape over its shadow: shadowed = plain + (1 - plain's alpha) * shadow.
    QImage shadow(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shadow.height(); ++y) {
        const QRgb *over = reinterpret_cast<const QRgb *>(shadowed.constScanLine(y));
        const QRgb *top = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x) {
            const int rest = 255 - qAlpha(top[x]);
            if (rest == 0) {
                out[x] = 0; // hidden under the shape
                continue;
            }
            auto under = [&](int o, int t) { return qBound(0, ((o - t) * 255 + rest / 2) / rest, 255); };
            const int a = under(qAlpha(over[x]), qAlpha(top[x]));
            out[x] = qRgba(qMin(a, under(qRed(over[x]), qRed(top[x]))),
                           qMin(a, under(qGreen(over[x]), qGreen(top[x]))),
                           qMin(a, under(qBlue(over[x]), qBlue(top[x]))), a);
        }
    }
    return shadow;
}

const QImage &PDropShadow::patch(const QRect &shape)
{
    // The effect's blur halves the image first, so a patch keeps the shape's width and height
    // parity; it is clipped where the parent ends, as the effect is.
    const QSize parity(shape.width() & 1, shape.height() & 1);
    const int reach = qCeil(m_blurRadius + qMax(qAbs(m_offset.x()), qAbs(m_offset.y()))) + 2;
    const QRect inside = parentWidget() ? parentWidget()->rect() : shape;
    const QMargins room(qBound(0, shape.left() - inside.left(), reach),
                        qBound(0, shape.top() - inside.top(), reach),
                        qBound(0, inside.right() - shape.right(), reach),
                        qBound(0, inside.bottom() - shape.bottom(), reach));
    if (parity != m_patchParity || room != m_patchRoom) {
        m_patch = shadowImage(QSize(2 * kHalf + parity.width(), 2 * kHalf + parity.height()), room);
        m_patchParity = parity;
        m_patchRoom = room;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                m_shaded[row * 3 + col] = shadedPart(m_patch, piece(row, col));
        }
    }
    return m_patch;
}

QRect PDropShadow::piece(int row, int col) const
{
    // Split at the stand-in's middle row and column.
    const int cx = kHalf + m_patchRoom.left(), cy = kHalf + m_patchRoom.top();
    const int xs[] = {0, cx, cx + 1};
    const int ws[] = {cx, 1, m_patch.width() - cx - 1};
    const int ys[] = {0, cy, cy + 1};
    const int hs[] = {cy, 1, m_patch.height() - cy - 1};
    return QRect(xs[col], ys[row], ws[col], hs[row]);
}

void PDropShadow::paintEvent(QPaintEvent *event)
{
    const QRect shape = m_shape->geometry();
    if (shape.width() < 2 * kHalf || shape.height() < 2 * kHalf)
        return;
    const QImage &img = patch(shape);
    // The patch's origin lies above and left of the shape; its middle row and column are
    // stretched over the shape's straight edges.
    const int ox = -m_patchRoom.left(), oy = -m_patchRoom.top();
    const int cx = kHalf - ox, cy = kHalf - oy; // the stand-in's middle in the patch
    const int x0 = shape.x(), y0 = shape.y();
    // The middle column and row of the patch cover what the patch is shorter than the shape.
    const int midW = shape.width() - img.width() + m_patchRoom.left() + m_patchRoom.right() + 1;
    const int midH = shape.height() - img.height() + m_patchRoom.top() + m_patchRoom.bottom() + 1;
    const int xt[] = {x0 + ox, x0 + kHalf, x0 + kHalf + midW};
    const int wt[] = {cx, midW, img.width() - cx - 1};
    const int yt[] = {y0 + oy, y0 + kHalf, y0 + kHalf + midH};
    const int ht[] = {cy, midH, img.height() - cy - 1};

    QPainter p(this);
    p.setClipRegion(event->region());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue; // under the shape
            const QRect source = piece(row, col);
            const QRect part = m_shaded[row * 3 + col];
            if (part.isEmpty())
                continue;
            // Along a stretched side the piece is one pixel wide and stays whole; elsewhere
            // source and target pixels match one to one.
            QRect target(xt[col], yt[row], wt[col], ht[row]);
            QRect from = source;
            if (source.width() == wt[col]) {
                target.setLeft(xt[col] + part.left() - source.left());
                target.setWidth(part.width());
                from.setLeft(part.left());
                from.setWidth(part.width());
            }
            if (source.height() == ht[row]) {
                target.setTop(yt[row] + part.top() - source.top());
                target.setHeight(part.height());
                from.setTop(part.top());
                from.setHeight(part.height());
            }
            if (target.isEmpty() || !event->region().intersects(target))
                continue;
            p.drawImage(target, img, from);
        }
    }
}
