#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QWidget>

// A drop shadow under a widget, drawn as QGraphicsDropShadowEffect draws it (the shape's alpha
// moved by the offset, blurred, filled with the colour) but from a small pre-rendered nine-patch
// painted by a sibling stacked beneath the shape. The shape and its children (page views among
// them) are never rendered offscreen, so their updates cost what they cost without a shadow.
// The shape's outline is taken from its own style sheet (an unscaled stand-in of the same name
// and style), so it suits rounded panels whose edges are straight between the corners.
class PDropShadow : public QWidget
{
    Q_OBJECT
public:
    PDropShadow(QWidget *shape, const QPointF &offset, const QColor &color, qreal blurRadius);

    QWidget *shape() const { return m_shape; }
    QPointF offset() const { return m_offset; }
    QColor color() const { return m_color; }
    qreal blurRadius() const { return m_blurRadius; }

    // The shadow the effect draws for a shape of the given size with the given room around it
    // (the image's size: the shape's grown by the room).
    QImage shadowImage(const QSize &shapeSize, const QMargins &room) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    const QImage &patch(const QRect &shape);
    // A piece of the nine-patch (row and column 0 to 2) in the patch's coordinates.
    QRect piece(int row, int col) const;

    QWidget *m_shape;
    QPointF m_offset;
    QColor m_color;
    qreal m_blurRadius;
    QImage m_patch;
    QRect m_shaded[9]; // per piece of the patch, the part holding any shadow
    QMargins m_patchRoom;
    QSize m_patchParity{-1, -1};
};
