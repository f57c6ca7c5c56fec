// The program's images: every image a form, style sheet or code path names exists in the resources
// at the size it is shown at (background images that would tile or be cut at another size are the
// button's own size), and every embedded image decodes and shows something.
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

namespace {

// One row of the image table: a resource path and the exact pixel size the file must decode to.
struct Expected
{
    // Qt resource paths are matched exactly, so letter case (".JPG") and the space in
    // "dots-vertical -light.png" are part of the name.
    const char *path;
    int width;
    int height;
};

// The same file name under another prefix is another image: back.png is 25x25 under /browser,
// 16x16 under /images and 28x25 under /newImage. When an image is redrawn at a new size, its row
// here has to change with it.
const Expected kImages[] = {
    // the main window's header (light), its tabs and the program icon
    {":/browser/resources/sketch/header/back.png", 25, 25},
    {":/browser/resources/sketch/header/back_gray.png", 25, 25},
    {":/browser/resources/sketch/header/forward.png", 25, 25},
    {":/browser/resources/sketch/header/forward_gray.png", 25, 25},
    {":/browser/resources/sketch/header/refresh.png", 25, 25},
    {":/browser/resources/sketch/header/breathlight.png", 24, 24},
    {":/browser/resources/sketch/header/breathlight_red.png", 24, 24},
    {":/browser/resources/sketch/header/setting1.png", 24, 24},
    {":/browser/resources/sketch/header/ovari.png", 31, 31},
    {":/browser/resources/sketch/header/message.png", 20, 20},
    {":/browser/resources/sketch/header/separation.png", 1, 30},
    {":/browser/resources/sketch/header/minimize.png", 16, 16},
    {":/browser/resources/sketch/header/maximize.png", 16, 16},
    {":/browser/resources/sketch/header/close.png", 16, 16},
    {":/newImage/resources/tabpage0_white.png", 210, 41},
    {":/newImage/resources/tabpage0_gray.png", 210, 41},
    {":/newImage/resources/close_02.png", 14, 14},
    {":/newImage/resources/close_03.png", 14, 14},
    {":/images/resources/add_01.png", 16, 16},
    {":/images/resources/back.png", 16, 16},
    {":/images/resources/right.png", 16, 16},
    {":/images/resources/close_02.png", 14, 14},
    {":/images/resources/close_03.png", 14, 14},
    {":/newicon/resources/tevIcon1.ico", 256, 256},
    // status panel, detail pop-ups
    {":/browser/resources/sketch/header/breathlight_box.png", 204, 264},
    {":/browser/resources/sketch/header/voice.png", 16, 16},
    {":/browser/resources/sketch/header/weighing.png", 16, 16},
    {":/browser/resources/sketch/header/video.png", 16, 13},
    {":/browser/resources/sketch/header/earth.png", 16, 16},
    {":/browser/resources/sketch/header/printer.png", 16, 16},
    {":/browser/resources/sketch/header/scanner.png", 16, 16},
    {":/browser/resources/sketch/header/breathlight_error_detail.png", 371, 251},
    {":/browser/resources/sketch/header/breathlight_error_detail_rotate.png", 371, 251},
    {":/browser/resources/sketch/header/video_error.png", 40, 40},
    {":/browser/resources/sketch/header/printer_error.png", 40, 40},
    {":/browser/resources/sketch/header/voice_error.png", 40, 40},
    {":/browser/resources/sketch/header/weighing_error.png", 40, 40},
    {":/browser/resources/sketch/header/scanner_error.png", 40, 40},
    // message centre, assistant, offline page
    {":/newImage/resources/msg-header.png", 491, 39},
    {":/newImage/resources/bell_0.png", 32, 32},
    {":/newImage/resources/settingWindow_close.png", 21, 21},
    {":/newImage/resources/close_r.png", 21, 21},
    {":/newImage/resources/pemmo_bar.png", 808, 82},
    {":/newImage/resources/ovari.png", 31, 31},
    {":/newImage/resources/WMS.png", 116, 116},
    {":/newImage/resources/more-varlo.png", 32, 32},
    // diagnosis, tip windows, favourites, more tools
    {":/newImage/resources/floatWindow_net.png", 478, 399},
    {":/newImage/resources/floatWindow.png", 215, 210},
    {":/newImage/resources/icon_scanException.png", 72, 72},
    {":/newImage/resources/icon_scaleException.png", 72, 72},
    {":/newImage/resources/icon_printException.png", 72, 72},
    {":/newImage/resources/icon_agvException.png", 72, 72},
    {":/newImage/resources/icon_videoException.png", 72, 72},
    {":/newImage/resources/icon_speechException.png", 72, 72},
    {":/newImage/resources/VarloChirraQRCode.JPG", 194, 218},
    {":/newImage/resources/favoritesAdd_Rectangle.png", 75, 23},
    {":/newImage/resources/favoritesIcon_greenRect.png", 11, 11},
    {":/newImage/resources/favoritesIcon_BlueRect.png", 11, 11},
    {":/newImage/resources/favoritesIcon_Remove.png", 11, 11},
    {":/newImage/resources/tools-hardware.png", 20, 20},
    {":/newImage/resources/icon_clearCookies.png", 18, 20},
    {":/newImage/resources/zoomout.png", 18, 18},
    {":/newImage/resources/icon_help.png", 18, 18},
    {":/newImage/resources/icon_manual.png", 21, 21},
    {":/newImage/resources/icon_video_repair.png", 21, 21},
    // the alternative main window (dark header)
    {":/newImage/resources/logo.png", 121, 48},
    {":/newImage/resources/back.png", 28, 25},
    {":/newImage/resources/backgray.png", 28, 25},
    {":/newImage/resources/forward1.png", 28, 25},
    {":/newImage/resources/forward1gray.png", 28, 25},
    {":/newImage/resources/refresh1.png", 28, 25},
    {":/newImage/resources/devicemagicon7.png", 251, 31},
    {":/newImage/resources/icon_cz_blue.png", 20, 20},
    {":/newImage/resources/icon_cz_red.png", 20, 20},
    {":/newImage/resources/icon_sm_blue.png", 20, 20},
    {":/newImage/resources/icon_sm_red.png", 20, 20},
    {":/newImage/resources/icon_ht_blue.png", 20, 20},
    {":/newImage/resources/icon_ht_red.png", 20, 20},
    {":/newImage/resources/icon_dyj_blue.png", 20, 20},
    {":/newImage/resources/icon_dyj_red.png", 20, 20},
    {":/newImage/resources/icon_sxj_blue.png", 20, 20},
    {":/newImage/resources/icon_sxj_red.png", 20, 20},
    {":/newImage/resources/icon_sxj_gray.png", 20, 20},
    {":/newImage/resources/icon_net_blue.png", 20, 20},
    {":/newImage/resources/icon_setting_white.png", 20, 20},
    {":/newImage/resources/icon_setting_gray.png", 20, 20},
    {":/newImage/resources/close.png", 11, 11},
    {":/newImage/resources/close-gray.png", 11, 11},
    {":/newImage/resources/max.png", 11, 11},
    {":/newImage/resources/maximize-gray.png", 11, 11},
    {":/newImage/resources/minimize.png", 11, 11},
    {":/newImage/resources/minimize-gray.png", 11, 11},
    {":/newImage/resources/bell.png", 22, 22},
    {":/newImage/resources/favorites.png", 20, 19},
    {":/newImage/resources/moreinfo.png", 20, 17},
    {":/newImage/resources/brenno.png", 116, 116},
    {":/newImage/resources/lumet.png", 116, 116},
    {":/newImage/resources/more.png", 116, 116},
    {":/newImage/resources/dots-vertical -light.png", 20, 20},
    {":/newImage/resources/dots-vertical.png", 20, 20},
    {":/newImage/resources/theEarth.png", 1260, 777},
    {":/newImage/resources/setting1.png", 16, 16},
    {":/newImage/resources/setting2.png", 16, 16},
    {":/newImage/resources/close_white.png", 20, 20},
    {":/newImage/resources/close_gray.png", 20, 20},
    {":/newImage/resources/min_white.png", 20, 20},
    {":/newImage/resources/min_gray.png", 20, 20},
    // the older main window (dark header)
    {":/newImage/resources/back1.png", 21, 21},
    {":/newImage/resources/back1_gray.png", 21, 21},
    {":/newImage/resources/forward.png", 21, 21},
    {":/newImage/resources/forward_gray.png", 21, 21},
    {":/newImage/resources/reload.png", 21, 21},
    {":/newImage/resources/reload_gray.png", 21, 21},
    {":/newImage/resources/devicemagicon8.png", 251, 31},
    {":/newImage/resources/setting.png", 20, 20},
    {":/newImage/resources/setting_gray.png", 20, 20},
    {":/newImage/resources/minimum.png", 11, 11},
    {":/newImage/resources/minimum_gray.png", 11, 11},
    {":/newImage/resources/maxmize.png", 11, 11},
    {":/newImage/resources/maxmize-gray.png", 11, 11},
    {":/newImage/resources/maxmize-maxed.png", 11, 11},
    {":/newImage/resources/maxmize-maxed-gray.png", 11, 11},
    {":/newImage/resources/fullscreen.png", 11, 11},
    {":/newImage/resources/fullscreen-gray.png", 11, 11},
    {":/newImage/resources/exit-fullscreen.png", 11, 11},
    {":/newImage/resources/exit-fullscreen-gray.png", 11, 11},
    {":/newImage/resources/close1.png", 11, 11},
    {":/newImage/resources/close1_gray.png", 11, 11},
};

// The share of pixels that are not fully transparent.
double inkShare(const QImage &image)
{
    // Files decode to different pixel layouts, such as palette or 32-bit. After the conversion
    // each pixel is one QRgb with its own alpha, and images without an alpha channel count as
    // fully opaque.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 ink = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // The comparison adds 0 or 1, so a faint pixel with alpha 1 counts as much as a solid one.
        for (int x = 0; x < argb.width(); ++x)
            ink += qAlpha(line[x]) > 0;
    }
    // A 16x16 icon with 64 visible pixels gives 64 / 256 = 0.25. A null image gives 0.0 / 0, which
    // is NaN; that is not greater than 0.0, so the callers' blank check fails for it too.
    return double(ink) / (qint64(argb.width()) * argb.height());
}

// Needs no state of its own: the table row handed in as the parameter is the whole set-up.
class ArtworkTest : public ::testing::TestWithParam<Expected>
{
};

TEST_P(ArtworkTest, ExistsAtItsSize)
{
    const Expected e = GetParam();
    // A reader is used instead of loading a QImage directly because it can tell why loading
    // failed, for example a missing file or an unknown format.
    QImageReader reader(QString::fromUtf8(e.path));
    const QImage image = reader.read();
    // Stops this case here, since comparing the size of an image that did not load would only add
    // noise.
    ASSERT_FALSE(image.isNull()) << e.path << ": " << reader.errorString().toStdString();
    EXPECT_EQ(image.width(), e.width) << e.path;
    EXPECT_EQ(image.height(), e.height) << e.path;
    // A fully transparent image of the right size would pass the two checks above.
    EXPECT_GT(inkShare(image), 0.0) << e.path << " is blank";
}

// Every row becomes a test of its own, numbered by its position from 0, so one bad image doesn't
// hide the others. A new row needs no further code, but inserting it in the middle shifts the
// numbers after it; the messages therefore name the path.
INSTANTIATE_TEST_SUITE_P(Forms, ArtworkTest, ::testing::ValuesIn(kImages));

// Works from the resources instead of the table, so it also reaches images that have no row in
// kImages. Their size is not checked, only that they decode and are not blank.
TEST(ArtworkResourcesTest, EveryEmbeddedImageDecodes)
{
    int images = 0;
    // These are the four prefixes used in kImages. A row under a new prefix needs that prefix
    // added here, or the count at the end may fall short.
    for (const char *root : {":/browser", ":/newImage", ":/images", ":/newicon"}) {
        // The images lie several folders below the roots, so the walk has to descend.
        QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Asks the image handlers about the file itself; the answer is empty when none of them
            // can read it.
            const QByteArray format = QImageReader::imageFormat(path);
            if (format.isEmpty())
                continue;   // pages and other files
            // Counted before decoding, so an image that fails below still counts as found.
            ++images;
            QImageReader reader(path);
            const QImage image = reader.read();
            // EXPECT rather than ASSERT lets the walk go on and list every bad image in one run.
            EXPECT_FALSE(image.isNull()) << path.toStdString();
            EXPECT_GT(inkShare(image), 0.0) << path.toStdString() << " is blank";
        }
    }
    // Without this the test would pass on an empty walk, for instance when the resources are not
    // linked in. The table's paths are distinct and all lie under the roots above, so at least
    // that many images must turn up; a repeated row would raise the demand with no file behind it.
    EXPECT_GE(images, int(sizeof(kImages) / sizeof(kImages[0])));
}

TEST(ArtworkResourcesTest, ProgramIconServesAsWindowIcon)
{
    const QIcon icon(QStringLiteral(":/newicon/resources/tevIcon1.ico"));
    // Not enough by itself: a QIcon made from a file name can be non-null even when the file can't
    // be read.
    ASSERT_FALSE(icon.isNull());
    // Asking for a pixmap forces the file to be decoded. Only null is tested, as QIcon may return
    // a pixmap smaller than the size asked for.
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

// The selected tab is white where its title sits and the unselected one is not, so the
// selection shows; both leave the top corners clear for the overlapping neighbours.
TEST(ArtworkResourcesTest, TabImagesTellSelectedFromUnselected)
{
    const QImage white(QStringLiteral(":/newImage/resources/tabpage0_white.png"));
    const QImage gray(QStringLiteral(":/newImage/resources/tabpage0_gray.png"));
    // pixel() needs a valid position, which a null image doesn't have, so both images must load
    // before the checks below.
    ASSERT_FALSE(white.isNull());
    ASSERT_FALSE(gray.isNull());
    // The tabs are 210x41, so x = 105 is the middle of the width. qRgb() sets alpha to 255, so the
    // comparison covers opacity as well as colour.
    EXPECT_EQ(white.pixel(105, 24), qRgb(255, 255, 255));
    EXPECT_NE(gray.pixel(105, 24), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(white.pixel(105, 24)), 255);
    // A transparent pixel would also differ from opaque white, so the inequality above shows a
    // visible difference only together with this check.
    EXPECT_EQ(qAlpha(gray.pixel(105, 24)), 255);
    EXPECT_EQ(qAlpha(white.pixel(2, 2)), 0);
    // The columns run from 0 to 209, so 207 is as far from the right edge as 2 is from the left.
    EXPECT_EQ(qAlpha(gray.pixel(207, 2)), 0);
}

} // namespace
