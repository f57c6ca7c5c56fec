/*
 * Checks the six breath-light tip windows through one table: a loop over kinds() builds a window
 * of each class and holds it to the same rules for flags, size, texts, stacking and the QR code.
 * Child widgets are found by object name, and simulated clicks and keys drive them once the window
 * is exposed. A ScopedTranslation has to be alive before a tip is constructed, because the texts
 * are compared without any later retranslation step. The tests for placement, the instance pointer
 * and two-line advice use single classes.
 */
#include "PAGVBreathLight.h"
#include "PDeviceStatusTable.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PToolWindow.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"

#include "BreathlightTranslator.h"
#include "EventWait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct TipKind
{
    const char *name;
    // Hands over a new window without a parent, so the caller must own it; the tests put it
    // straight into a unique_ptr.
    std::function<PBreathLightTip *()> make;
    // A function rather than a stored pointer, because T::instance changes with each construction
    // and has to be read after make().
    std::function<PBreathLightTip *()> instance;
    const char *english;
    const char *chinese;
    bool hintSelectable;
};

// Wraps the constructor and the static instance pointer of T in lambdas, so that classes with
// different types fit into one list and the tests can loop over them.
template<class T> TipKind kind(const char *name, const char *english, const char *chinese,
                               bool selectable)
{
    return { name, [] { return new T(nullptr); }, [] { return T::instance; }, english, chinese,
             selectable };
}

const QList<TipKind> &kinds()
{
    static const QList<TipKind> all = {
        kind<PScannerBreathLight>("PScannerBreathLight", "Scanner Exception", "扫描仪连接异常", false),
        kind<PWeighingBreathLight>("PWeighingBreathLight", "Weighing Exception", "称重连接异常", true),
        kind<PPrintBreathLight>("PPrintBreathLight", "Printer Exception", "打印机连接异常", false),
        kind<PAGVBreathLight>("PAGVBreathLight", "AGV Exception", "AGV连接异常", false),
        kind<PVideoBreathLight>("PVideoBreathLight", "Video Exception", "视频连接异常", true),
        kind<PSpeechBreathLight>("PSpeechBreathLight", "Speech Exception", "语音组件异常", true),
    };
    return all;
}

// Searches the whole child tree by object name and gives null if no child of type T has it. The
// callers dereference the result directly, so the names must match those the windows set.
template<class T> T *part(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Saves a picture of the window when TEV_SHOT_DIR names a folder (for looking at it by eye).
void shot(QWidget *window, const QString &name)
{
    // An unset variable reads as an empty string, which turns the pictures off. The result of
    // save() is ignored, so a folder that cannot be written does not fail a test.
    const QString dir = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + "/" + name + ".png");
}

} // namespace

TEST(PBreathLightTip, SixPassiveToolWindowsWithTheirTexts)
{
    for (const QString &locale : { QString(), QStringLiteral("zh_CN"), QStringLiteral("ru_RU") }) {
        breathlighttest::ScopedTranslation translation(locale);
        ASSERT_TRUE(translation.loaded());
        for (const TipKind &k : kinds()) {
            std::unique_ptr<PBreathLightTip> tip(k.make());
            SCOPED_TRACE(std::string(k.name) + " " + locale.toStdString());
            // The constructor itself must have registered the window, as nothing else has been
            // called on it yet.
            EXPECT_EQ(k.instance(), tip.get());
            EXPECT_EQ(tip->objectName(), k.name);
            // The literal pins the flag bits themselves; comparing with PToolWindow::Flags alone
            // would still pass if that constant changed.
            EXPECT_EQ(int(tip->windowFlags()), 0xC80B);
            EXPECT_EQ(tip->windowFlags(), PToolWindow::Flags);
            EXPECT_TRUE(tip->testAttribute(Qt::WA_TranslucentBackground));
            EXPECT_DOUBLE_EQ(tip->windowOpacity(), 1.0);
            EXPECT_EQ(tip->parent(), nullptr);
            EXPECT_FALSE(tip->isVisible());
            EXPECT_EQ(tip->size(), QSize(215, 210));

            // Just zh_CN has a status text of its own. With ru_RU the English is expected, the
            // same as with no translation, while the hint line below stays Chinese in all three
            // runs.
            const QString status = locale == "zh_CN" ? QString::fromUtf8(k.chinese)
                                                     : QString::fromLatin1(k.english);
            EXPECT_EQ(part<QLabel>(tip.get(), "label_expStatus")->text(), status);
            QLabel *hint = part<QLabel>(tip.get(), "expContentEdit");
            EXPECT_EQ(hint->text(), QStringLiteral("建议您联系IT系统管理员"));
            // Compares two booleans: the hint must have exactly the mouse-selectable flag for the
            // kinds marked so, and some other combination for the rest.
            EXPECT_EQ(hint->textInteractionFlags() == Qt::TextSelectableByMouse, k.hintSelectable);
            QTextEdit *advice = part<QTextEdit>(tip.get(), "textEdit");
            EXPECT_TRUE(advice->isReadOnly());
            EXPECT_EQ(advice->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_TRUE(advice->toPlainText().isEmpty());
            // isHidden() rather than !isVisible(): the window is not shown yet, so every child is
            // invisible, and just an explicit hide tells the QR button apart.
            EXPECT_TRUE(part<QPushButton>(tip.get(), "pushButton_QR")->isHidden());
            // The QR code lies over everything, the advice over the hint line.
            QWidget *bubble = part<QWidget>(tip.get(), "widget");
            // Qt keeps sibling widgets in stacking order in children(), the topmost last, so
            // positions in this list show what covers what.
            const QObjectList stack = bubble->children();
            EXPECT_EQ(stack.last()->objectName(), "pushButton_QR");
            EXPECT_GT(stack.indexOf(advice), stack.indexOf(hint));

            tip->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(tip.get()));
            shot(tip.get(), QString::fromLatin1(k.name) + (locale.isEmpty() ? "-en" : "-" + locale));
        }
    }
    PVideoBreathLight video(nullptr);
    EXPECT_EQ(part<QLabel>(&video, "expContentEdit")->alignment(), Qt::AlignCenter);
    PScannerBreathLight scanner(nullptr);
    EXPECT_EQ(part<QLabel>(&scanner, "expContentEdit")->alignment(), Qt::AlignHCenter | Qt::AlignTop);
}

TEST(PBreathLightTip, PictureTogglesTheQrCode)
{
    for (const TipKind &k : kinds()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<PBreathLightTip> tip(k.make());
        tip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip.get()));
        // The icon button opens the QR code and a click on the code itself closes it. isVisible()
        // can be true only while the tip is shown, hence the show() and the wait before the
        // clicks.
        QPushButton *icon = part<QPushButton>(tip.get(), "pushButton_icon");
        QPushButton *qr = part<QPushButton>(tip.get(), "pushButton_QR");
        QTest::mouseClick(icon, Qt::LeftButton);
        EXPECT_TRUE(qr->isVisible());
        // Turned into a std::string so that the characters are compared and not the addresses of
        // two literals.
        if (k.name == std::string("PScannerBreathLight"))
            shot(tip.get(), "PScannerBreathLight-qr");
        QTest::mouseClick(qr, Qt::LeftButton);
        EXPECT_FALSE(qr->isVisible());
        QTest::mouseClick(icon, Qt::LeftButton);
        EXPECT_TRUE(qr->isVisible());
        // Hiding and showing the window keeps the QR code as the last click left it.
        tip->hide();
        tip->show();
        EXPECT_TRUE(qr->isVisible());
    }
}

TEST(PBreathLightTip, AdviceTextOfTwoLinesCannotBeEdited)
{
    PWeighingBreathLight tip(nullptr);
    tip.setExpContentEdit(QStringLiteral("称重连接异常\n请检查电子秤的连接线"));
    tip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    QTextEdit *advice = part<QTextEdit>(&tip, "textEdit");
    EXPECT_EQ(advice->toPlainText(), QStringLiteral("称重连接异常\n请检查电子秤的连接线"));
    EXPECT_EQ(advice->document()->blockCount(), 2);
    EXPECT_FALSE(advice->verticalScrollBar()->isVisible());
    QTest::keyClicks(advice->viewport(), "typed");
    EXPECT_EQ(advice->toPlainText(), QStringLiteral("称重连接异常\n请检查电子秤的连接线"));
    // Despite its name, setExpContentEdit fills the child "textEdit"; the label named
    // "expContentEdit" keeps its fixed hint.
    EXPECT_EQ(part<QLabel>(&tip, "expContentEdit")->text(), QStringLiteral("建议您联系IT系统管理员"));
    shot(&tip, "PWeighingBreathLight-advice");
}

TEST(PBreathLightTip, NewestWindowIsTheInstance)
{
    PPrintBreathLight first(nullptr);
    EXPECT_EQ(PPrintBreathLight::instance, &first);
    PPrintBreathLight second(nullptr);
    EXPECT_EQ(PPrintBreathLight::instance, &second);
    // Writing through the static pointer must reach the newest window, while the older one stays
    // usable through its own reference.
    PPrintBreathLight::instance->setExpContentEdit("to the second");
    first.setExpContentEdit("the first still works");
    EXPECT_EQ(part<QTextEdit>(&second, "textEdit")->toPlainText(), "to the second");
    EXPECT_EQ(part<QTextEdit>(&first, "textEdit")->toPlainText(), "the first still works");
}

// The owners place a tip under its toolbar button with setGeometry: a frameless tool window
// lands exactly there.
TEST(PBreathLightTip, PlacedWhereItsOwnerPutsIt)
{
    QWidget toolbar;
    toolbar.setGeometry(100, 100, 400, 60);
    QPushButton button("printer", &toolbar);
    button.setGeometry(300, 10, 40, 40);
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));

    PPrintBreathLight tip(nullptr);
    tip.hide();
    // With the toolbar at (100, 100) this is (100 + 300, 100 + 10 + 40) = (400, 150), the lower
    // left corner of the button in screen coordinates.
    const QPoint under = toolbar.pos() + button.pos() + QPoint(0, button.height());
    tip.setGeometry(under.x(), under.y(), tip.width(), tip.height());
    tip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    // Polled, since the window system may settle the position some time after the window is
    // exposed.
    EXPECT_TRUE(tevtest::waitUntil([&] { return tip.geometry().topLeft() == under; }, 2000))
        << tip.geometry().x() << "," << tip.geometry().y();
    EXPECT_EQ(tip.size(), QSize(215, 210));
    EXPECT_TRUE(tip.isWindow());
}

// Three lines of advice (heading and the two-line FAQ hint) show in full in the advice area, in
// the form's font as start-up maps it.
TEST(PBreathLightTip, FaqAdviceFitsTheAdviceArea)
{
    breathlighttest::ScopedTranslation translation(QStringLiteral("zh_CN"));
    ASSERT_TRUE(translation.loaded());
    for (const TipKind &k : kinds()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<PBreathLightTip> tip(k.make());
        // Video code -8 gives a heading plus the FAQ hint, and the same text is put into every
        // kind of tip to measure the space in each form.
        tip->setExpContentEdit(PDeviceStatusTable::detailText(PDeviceStatusTable::Device::Video, -8,
                                                              QString(), "PBreathLightWrapper"));
        tip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip.get()));
        QTextEdit *advice = part<QTextEdit>(tip.get(), "textEdit");
        // QFontInfo tells which font is really in use, not the one asked for. The height check
        // below means little with a substitute font of other metrics.
        EXPECT_EQ(QFontInfo(advice->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
        EXPECT_EQ(advice->document()->lineCount(), 3);
        // The bottom margin of the document may run past the area, the last line may not.
        EXPECT_LE(advice->document()->size().height() - advice->document()->documentMargin(),
                  advice->viewport()->height());
        shot(tip.get(), QString::fromLatin1(k.name) + "-faq-zh_CN");
    }
}
