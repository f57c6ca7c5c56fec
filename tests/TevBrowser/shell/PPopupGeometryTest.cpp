#include "PPopupGeometry.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase
{
    const char *name;
    QSize request;
    double scale;
    QSize available;
    int extra;
    QSize expected;
};

class PopupSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(PopupSizeTest, ClampsScalesAndFitsTheAvailableArea)
{
    const SizeCase &c = GetParam();
    EXPECT_EQ(PPopupGeometry::scaledSize(c.request.width(), c.request.height(), c.scale,
                                         c.available, c.extra),
              c.expected)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PopupSizeTest,
    ::testing::Values(
        // The message window's request at 96 and 72 dpi on a large desktop.
        SizeCase{ "message96", { 495, 800 }, 1.0, { 1920, 1050 }, 0, { 495, 800 } },
        SizeCase{ "message72", { 495, 800 }, 0.75, { 1920, 1050 }, 0, { 371, 600 } },
        // An available height of 700: (700 - 50) x s.
        SizeCase{ "short96", { 495, 800 }, 1.0, { 1280, 700 }, 0, { 495, 650 } },
        SizeCase{ "short72", { 495, 800 }, 0.75, { 1280, 700 }, 0, { 371, 487 } },
        // A request smaller than the screen is kept, even 10 pixels short of its width.
        SizeCase{ "narrow", { 1270, 600 }, 1.0, { 1280, 1024 }, 0, { 1270, 600 } },
        // Exactly the available size counts as too large.
        SizeCase{ "equal", { 1280, 1024 }, 1.0, { 1280, 1024 }, 0, { 1260, 974 } },
        // The assistant window with its two border pixels.
        SizeCase{ "halvi96", { 800, 750 }, 1.0, { 1920, 1050 }, 2, { 802, 752 } },
        SizeCase{ "halvi72", { 800, 750 }, 0.75, { 1920, 1050 }, 2, { 602, 564 } },
        // A scale above 1 that would outgrow the screen is cut to the available area; one that
        // still fits keeps its scaled size.
        SizeCase{ "scaleFits", { 495, 800 }, 1.25, { 1920, 1050 }, 0, { 618, 1000 } },
        SizeCase{ "scaleTooWide", { 1200, 600 }, 1.5, { 1280, 1000 }, 0, { 1280, 900 } },
        SizeCase{ "scaleTooTall", { 495, 800 }, 1.5, { 1920, 1050 }, 0, { 742, 1050 } },
        SizeCase{ "scaleBorder", { 800, 750 }, 2.0, { 1280, 1000 }, 2, { 1280, 1000 } }),
    [](const ::testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST(PopupPlaceTest, CentresOnTheAvailableArea)
{
    // An area that does not start at the origin (a panel on the left and at the top).
    const QRect area(60, 30, 1220, 994);
    EXPECT_EQ(PPopupGeometry::centredOn(QSize(808, 780), area), QPoint(60 + 206, 30 + 107));
    EXPECT_EQ(PPopupGeometry::centredOn(QSize(1220, 994), area), area.topLeft());
    // Larger than the area: the top-left corner stays inside it.
    EXPECT_EQ(PPopupGeometry::centredOn(QSize(1300, 1100), area), area.topLeft());
}

} // namespace
