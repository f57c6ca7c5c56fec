/*
 * Checks screen capture, the application style sheet and the self-closing tips with real widgets,
 * so it needs a running QApplication with a screen. Captured pictures are decoded from their data
 * URL and compared by size or colour. The tip tests shorten the shared Toast timing and then let
 * QTest waits run the event loop, without which no fade or deletion would take place.
 */
#include "PScreenCapture.h"
#include "QssFileUtil.h"
#include "Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The space after the comma belongs to the prefix, and decodeDataUrl() cuts the prefix off by its
// full length.
const QString kPrefix = QStringLiteral("data:image/png;base64, ");

// Gives a null image for a text without the prefix, which includes the empty text of a failed
// capture.
QImage decodeDataUrl(const QString &url)
{
    if (!url.startsWith(kPrefix))
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(url.mid(kPrefix.size()).toLatin1()), "PNG");
}

// The timing is static in Toast and affects every tip in the process, so it is saved before each
// test and put back afterwards.
class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = Toast::timing();
        Toast::Timing fast;
        fast.fadeMs = 60;
        fast.tipHoldMs = 600;
        Toast::setTiming(fast);
    }
    void TearDown() override { Toast::setTiming(m_saved); }

    // Searches the whole application, so a tip left over from an earlier test would be counted as
    // well.
    static QList<Toast *> tips()
    {
        QList<Toast *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<Toast *>(w))
                found.append(t);
        }
        return found;
    }

    Toast::Timing m_saved;
};

} // namespace

TEST(PScreenCaptureTest, PixmapToDataUrl)
{
    QPixmap pixel(1, 1);
    pixel.fill(QColor(10, 200, 30));
    const QString url = PScreenCapture::toBase64(pixel);
    ASSERT_TRUE(url.startsWith(kPrefix));
    EXPECT_EQ(QString::fromLatin1(PScreenCapture::DataUrlPrefix), kPrefix);
    const QImage image = decodeDataUrl(url);
    ASSERT_EQ(image.size(), QSize(1, 1));
    // PNG is lossless, so the colour must come back exactly.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 200, 30));

    QPixmap empty;
    // An empty pixmap gives an empty text, not the bare prefix.
    EXPECT_EQ(PScreenCapture::toBase64(empty), "");
}

TEST(PScreenCaptureTest, CapturesThePrimaryScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QImage image = decodeDataUrl(PScreenCapture::captureScreen());
    ASSERT_FALSE(image.isNull());
    // The geometry is in device-independent pixels and the picture in physical ones: 960 x 540 at
    // a ratio of 2 gives 1920 x 1080.
    EXPECT_EQ(image.size(), screen->geometry().size() * screen->devicePixelRatio());

    EXPECT_EQ(PScreenCapture::captureScreen(0ULL), "");
    EXPECT_EQ(PScreenCapture::captureScreen(QStringLiteral("Any title")), "");
    EXPECT_EQ(PScreenCapture::captureScreen(QString()), "");

    QWidget window;
    window.resize(120, 80);
    window.show();
    // The window has to be on screen before it is captured by its id.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage own = decodeDataUrl(
        PScreenCapture::captureScreen(static_cast<unsigned long long>(window.winId())));
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own.size(), QSize(120, 80) * window.devicePixelRatioF());

    PScreenCapture::screenToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), image.size());
}

TEST(StyleSheetTest, SetStyleAppliesOrClears)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("app.qss");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QLabel { color: #123456; } /* \xe4\xb8\xad */");
    // The length is given because the text starts with a NUL, where a length-less constructor
    // would stop: 1 + 7 = 8 bytes. The style expected below ends at that NUL.
    file.write(QByteArray("\0ignored", 8));
    // Closing flushes the buffered text, so setStyle() finds the complete file.
    file.close();

    setStyle(path);
    EXPECT_EQ(qApp->styleSheet(),
              QString::fromUtf8("QLabel { color: #123456; } /* \xe4\xb8\xad */"));
    // A file that cannot be opened clears the style instead of keeping the previous one.
    setStyle(dir.filePath("missing.qss"));
    EXPECT_EQ(qApp->styleSheet(), "");
}

TEST_F(ToastTest, FormAndGeometry)
{
    Toast toast;
    EXPECT_EQ(toast.objectName(), "ToastClass");
    EXPECT_EQ(toast.windowTitle(), "Toast");
    EXPECT_TRUE(toast.windowFlags() & Qt::Tool);
    EXPECT_TRUE(toast.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(toast.testAttribute(Qt::WA_TranslucentBackground));
    auto *label = toast.findChild<QLabel *>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "TextLabel");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);

    toast.setText("100%");
    toast.adjustSize();
    const int shortWidth = toast.width();
    toast.setText(QString(80, 'W'));
    toast.adjustSize();
    EXPECT_GT(toast.width(), shortWidth);
    EXPECT_EQ(toast.height(), 52);

    // Centred across, seven tenths down, in whole numbers: (1920 - 200) / 2 = 860 and 1080 * 7 /
    // 10 = 756. The second size shows the rounding down, 540.5 to 540 and 716.1 to 716.
    EXPECT_EQ(Toast::tipPosition(QSize(1920, 1080), 200), QPoint(860, 756));
    EXPECT_EQ(Toast::tipPosition(QSize(1281, 1023), 200), QPoint(540, 716));
}

TEST_F(ToastTest, ShowTipPlacesFadesAndDeletesItself)
{
    QElapsedTimer clock;
    clock.start();
    Toast::showTip("110%");
    Toast::showTip("120%");
    QList<Toast *> shown = tips();
    ASSERT_EQ(shown.size(), 2);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // A QPointer turns null when its object is deleted, so the tips can be watched beyond their
    // own end.
    QList<QPointer<Toast>> guarded;
    for (Toast *t : shown) {
        guarded.append(t);
        EXPECT_TRUE(t->isVisible());
        EXPECT_TRUE(t->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(t->pos(), Toast::tipPosition(screen, t->width()));
        EXPECT_EQ(t->y(), screen.height() * 7 / 10);
        // The fades belong to the tip.
        for (auto *animation : t->findChildren<QPropertyAnimation *>())
            EXPECT_EQ(animation->targetObject(), t);
    }

    // Fully visible after the fade-in, before the fade-out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            // The null checks come first because the tips may delete themselves while the wait
            // runs events.
            return !guarded[0].isNull() && !guarded[1].isNull()
                && guarded[0]->windowOpacity() == 1.0 && guarded[1]->windowOpacity() == 1.0;
        },
        2000));

    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return guarded[0].isNull() && guarded[1].isNull(); }, 3000));
    // The hold and one fade, 660 ms, are the least a tip may last; the clock was started before
    // the first one was shown.
    EXPECT_GE(clock.elapsed(), 600 + 60);
    EXPECT_TRUE(tips().isEmpty());
}

TEST_F(ToastTest, AParentedTipEndsWithItsParent)
{
    auto *parent = new QWidget;
    Toast::showTip("parented", parent);
    auto *tip = parent->findChild<Toast *>();
    ASSERT_NE(tip, nullptr);
    QPointer<Toast> guarded(tip);
    delete parent;
    EXPECT_TRUE(guarded.isNull());
    // 800 ms exceeds the fade-in, the hold and the fade-out together: 60 + 600 + 60 = 720.
    QTest::qWait(800); // the hold and fades would have run by now; nothing may touch the tip
    EXPECT_TRUE(tips().isEmpty());
}
