// The main window's drop shadow: the pre-rendered shadow beneath the panel gives the pixels the
// toolkit's drop-shadow effect gives, at every corner, for even and odd window sizes.
#include "PDropShadow.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QWidget>

namespace {

// The top corners have a radius of 9 pixels and the bottom ones 2, so the shadow has far more open
// room at the top. The id selector must match the object name that Panel sets.
const char kPanelStyle[] =
    "#widgetBg{background-color: rgba(255, 255, 255,255);border-top-left-radius:9px;"
    "border-top-right-radius:9px;border-bottom-left-radius:2px;border-bottom-right-radius:2px;}";
const char kDialogStyle[] =
    "#widgetBg{background-color: rgb(255, 255, 255);border-top-left-radius:9px;"
    "border-top-right-radius:9px;border-bottom-left-radius:9px;border-bottom-right-radius:9px;"
    "border:none;}";
const char kHeaderStyle[] =
    "#topHeaderWidget{background-color: rgb(240, 243, 247,);border-top-left-radius:9px;"
    "border-top-right-radius:9px;border-bottom-left-radius:0px;border-bottom-right-radius:0px;}";

// The window's panel: a rounded white panel over the whole backdrop with a rounded header.
struct Panel
{
    QWidget backdrop;
    QWidget *bg;

    Panel(const QSize &size, const char *style, bool header)
    {
        backdrop.resize(size);
        bg = new QWidget(&backdrop);
        bg->setObjectName(QStringLiteral("widgetBg"));
        bg->setStyleSheet(QString::fromLatin1(style));
        bg->setGeometry(0, 0, size.width(), size.height());
        if (!header)
            return;
        auto *top = new QWidget(bg);
        top->setObjectName(QStringLiteral("topHeaderWidget"));
        top->setStyleSheet(QString::fromLatin1(kHeaderStyle));
        top->setAttribute(Qt::WA_StyledBackground);
        top->setGeometry(0, 0, size.width(), 49);
    }

    // Grabs the backdrop rather than the panel, so the pixels that the rounded corners leave open,
    // where the shadow shows, are in the picture. One fixed format keeps separate grabs
    // comparable.
    QImage grab() { return backdrop.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// Gives the largest gap in a single channel, not a sum: (10, 20, 30, 255) against (12, 15, 30,
// 255) gives 5. `where` is written only when a larger gap turns up, so it names the first worst
// pixel in row order and keeps the caller's value when the area is identical.
int maxDifference(const QImage &a, const QImage &b, const QRect &area, QPoint *where)
{
    int worst = 0;
    // bottom() and right() are the last row and column inside the rectangle, hence <=: QRect(0, 0,
    // 16, 16) covers 0 to 15.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    }
    return worst;
}

} // namespace

TEST(PDropShadowTest, MatchesTheDropShadowEffectAtEveryCorner)
{
    const struct
    {
        const char *style;
        bool header;
        // Parity varies per side: 781 x 400 has an odd width, 780 x 401 an odd height, 809 x 781
        // both.
        QSize size;
    } cases[] = {
        // The main window's panel and header.
        {kPanelStyle, true, {1270, 777}},
        {kPanelStyle, true, {1024, 768}},
        {kPanelStyle, true, {781, 400}},
        {kPanelStyle, true, {780, 401}},
        // The assistant dialog's panel, rounded at every corner.
        {kDialogStyle, false, {808, 780}},
        {kDialogStyle, false, {809, 781}},
    };
    for (const auto &c : cases) {
        const QSize size = c.size;
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        Panel withEffect(size, c.style, c.header);
        auto *effect = new QGraphicsDropShadowEffect(&withEffect.backdrop);
        effect->setOffset(2.0, 2.0);
        effect->setColor(QColor(0, 0, 0, 100));
        effect->setBlurRadius(20);
        // The header is a child of the panel, so the effect renders both together and casts one
        // shadow for them.
        withEffect.bg->setGraphicsEffect(effect);

        Panel withShadow(size, c.style, c.header);
        new PDropShadow(withShadow.bg, QPointF(2.0, 2.0), QColor(0, 0, 0, 100), 20);

        // A bare panel as the baseline: the comparison of the other two would also succeed if
        // neither drew a shadow.
        Panel without(size, c.style, c.header);

        const QImage expected = withEffect.grab();
        const QImage actual = withShadow.grab();
        const QImage bare = without.grab();
        const int w = size.width(), h = size.height();
        // Squares of 16 pixels hold a whole 9-pixel arc; at a width of 1270 the right-hand ones
        // span x 1254 to 1269.
        const QRect corners[] = {QRect(0, 0, 16, 16), QRect(w - 16, 0, 16, 16),
                                 QRect(0, h - 16, 16, 16), QRect(w - 16, h - 16, 16, 16)};
        for (const QRect &corner : corners) {
            QPoint at;
            EXPECT_LE(maxDifference(expected, actual, corner, &at), 2)
                << "at " << at.x() << "," << at.y();
        }
        // The shadow shows in the rounded top corners at all.
        QPoint at;
        // The threshold of 10 levels lies well above the tolerance of 2, so rounding noise cannot
        // pass for a shadow.
        EXPECT_GT(maxDifference(bare, actual, corners[0], &at), 10);
        EXPECT_GT(maxDifference(bare, actual, corners[1], &at), 10);
        // Nowhere else does the picture change.
        EXPECT_LE(maxDifference(expected, actual, QRect(0, 0, w, h), &at), 2)
            << "at " << at.x() << "," << at.y();
    }
}
