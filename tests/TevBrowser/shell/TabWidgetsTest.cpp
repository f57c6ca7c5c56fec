// The header's tab widgets: tab item sizes, titles and looks, the overlapping layout and the
// resize-notifying strip.
#include "DebugCapture.h"
#include "PBrowserTabItemX.h"
#include "PResizeNotifyWidget.h"
#include "PStackTabItemLayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the first label found among the tab's children; the callers use the result without a null
// check, so a tab must have its title label from construction on.
QLabel *titleLabel(PBrowserTabItemX &tab)
{
    return tab.findChild<QLabel *>();
}

// Null for the types that have no close button, which the construction test relies on.
QPushButton *closeButton(PBrowserTabItemX &tab)
{
    return tab.findChild<QPushButton *>();
}

// These constants are compared with styleSheet() as whole strings, so even a changed space or a
// reordered property in the widget's style has to be repeated here.
const QString kSelected = QStringLiteral(
    "QWidget{border-image: url(:/newImage/resources/tabpage0_white.png);background: "
    "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}");
const QString kUnselected = QStringLiteral(
    "QWidget{border-image: url(:/newImage/resources/tabpage0_gray.png);background: "
    "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}");
// Has the white image of the selected look but no repeat, position or tool tip rules, so a tab
// whose look was never changed can be told from a selected one.
const QString kConstructed = QStringLiteral(
    "QWidget{border-image: url(:/newImage/resources/tabpage0_white.png);background: transparent;}");
const QString kHover = QStringLiteral(
    "QWidget{background-color:rgb(191, 222, 246);border-image: "
    "url(:/newImage/resources/tabpage0_white.png);background: "
    "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}");
// Differs from kUnselected by its background colour: a tab the pointer has left does not return to
// the exact string it had after deselection.
const QString kLeave = QStringLiteral(
    "QWidget{background-color:rgb(219, 224, 231);border-image: "
    "url(:/newImage/resources/tabpage0_gray.png);background: "
    "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}");

// sendEvent delivers at once and leaves the real pointer alone, so the new style can be checked on
// the next line.
void sendEnter(QWidget &widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
}

void sendLeave(QWidget &widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

struct SizeCase
{
    int w, h;
    QSize size;
    // The expected widths fit w * 0.6 - 30, cut to a whole number and never below 0: 210 gives 96,
    // 109 gives 35.4 and so 35, 52 gives 1.2 and so 1. At 51 the result is 0.6, cut to 0, and the
    // label is hidden.
    int labelWidth;
    bool labelShown;
};

TEST(PBrowserTabItemX, ChangeSizeCapsAtTheTabMaximumAndSizesTheTitle)
{
    // Width and height are capped separately, at 210 and 41: 300 x 59 is cut on both sides, 109 x
    // 59 only in height.
    const SizeCase cases[] = {
        { 300, 59, { 210, 41 }, 96, true }, { 210, 41, { 210, 41 }, 96, true },
        { 100, 41, { 100, 41 }, 30, true }, { 109, 59, { 109, 41 }, 35, true },
        { 52, 41, { 52, 41 }, 1, true },    { 51, 41, { 51, 41 }, 0, false },
        { 25, 41, { 25, 41 }, 0, false },
    };
    // Resizes of hidden widgets wait for the show; the strip's tabs are shown.
    QWidget holder;
    holder.resize(400, 60);
    holder.show();
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PBrowserTabItemX tab(&holder, PBrowserTabItemX::PageTab, QStringLiteral("Orders"));
        tab.show();
        tab.changeSize(c.w, c.h);
        EXPECT_EQ(tab.size(), c.size);
        // Minimum and maximum both equal the new size, so the tab is fixed and a layout cannot
        // stretch or shrink it.
        EXPECT_EQ(tab.minimumSize(), c.size);
        EXPECT_EQ(tab.maximumSize(), c.size);
        EXPECT_EQ(titleLabel(tab)->maximumWidth(), c.labelWidth);
        EXPECT_EQ(titleLabel(tab)->maximumHeight(), 41);
        // isVisibleTo asks about the label's own hidden state relative to the tab, whatever the
        // state of the windows above.
        EXPECT_EQ(titleLabel(tab)->isVisibleTo(&tab), c.labelShown);
        // adjustLabelWidth applies the same rule to the current width.
        tab.adjustLabelWidth();
        EXPECT_EQ(titleLabel(tab)->maximumWidth(), c.labelWidth);
    }
}

TEST(PBrowserTabItemX, ConstructionLimitsTheSizeAndTakesNoFocus)
{
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::HomeTab, QStringLiteral("Start"));
    EXPECT_EQ(tab.maximumSize(), QSize(210, 41));
    // These limits hold until the first changeSize, which replaces them: the 25-pixel case above
    // goes below this minimum of 30.
    EXPECT_EQ(tab.minimumSize(), QSize(30, 41));
    EXPECT_EQ(tab.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tab.styleSheet(), kConstructed);
    EXPECT_EQ(tab.toolTip(), QStringLiteral("Start"));
    EXPECT_EQ(titleLabel(tab)->text(), QStringLiteral("Start"));
    EXPECT_FALSE(tab.isSelected());
    EXPECT_TRUE(tab.url.isEmpty());
    // Only ordinary page tabs have a close button.
    EXPECT_EQ(closeButton(tab), nullptr);
    PBrowserTabItemX page(nullptr, PBrowserTabItemX::PageTab, QStringLiteral("Orders"));
    // Must stop the test on failure, since the next line dereferences the button. The button
    // exists from the start but stays hidden until the tab is selected.
    ASSERT_NE(closeButton(page), nullptr);
    EXPECT_FALSE(closeButton(page)->isVisibleTo(&page));
}

// The item's size traces go to the debug output (the console), whatever the log level.
TEST(PBrowserTabItemX, SizeTracesGoToTheDebugOutput)
{
    // Created before the tab so that the traces of its construction and first show are captured as
    // well.
    DebugCapture debug;
    QWidget holder;
    holder.show();
    PBrowserTabItemX tab(&holder, PBrowserTabItemX::PageTab, QStringLiteral("Orders"));
    tab.show();
    tab.changeSize(120, 41);
    // One line of each of these three is expected over construction, show and resize together; the
    // size trace checked last may appear more often, so that check only asks for its presence.
    EXPECT_EQ(debug.matching(QStringLiteral("tabItem size")).size(), 1);
    EXPECT_EQ(debug.matching(QStringLiteral("pCloseBtn size")).size(), 1);
    EXPECT_EQ(debug.matching(QStringLiteral("pCloseBtn pos")).size(), 1);
    EXPECT_FALSE(debug.matching(QStringLiteral("PBrowserTabItemX size QSize(120, 41)")).isEmpty())
        << debug.lines().join(QLatin1Char('\n')).toStdString();
}

// A page tab takes a new text and address, a home tab only the address, and a function tab
// neither. A refused call is silently ignored and the old value stays.
TEST(PBrowserTabItemX, TextAndUrlFollowTheTypesThatAllowThem)
{
    PBrowserTabItemX page(nullptr, PBrowserTabItemX::PageTab, QStringLiteral("Orders"));
    page.setText(QStringLiteral("Stock"));
    // The title is kept in three places, text(), the tool tip and the label, and setText has to
    // update them together.
    EXPECT_EQ(page.text(), QStringLiteral("Stock"));
    EXPECT_EQ(page.toolTip(), QStringLiteral("Stock"));
    EXPECT_EQ(titleLabel(page)->text(), QStringLiteral("Stock"));
    // The default title is applied only at construction.
    page.setText(QString());
    EXPECT_EQ(page.text(), QString());
    EXPECT_EQ(titleLabel(page)->text(), QString());
    page.setUrl(QStringLiteral("https://wms.example/a"));
    EXPECT_EQ(page.url, QStringLiteral("https://wms.example/a"));

    PBrowserTabItemX home(nullptr, PBrowserTabItemX::HomeTab, QStringLiteral("Home"));
    home.setText(QStringLiteral("Other"));
    EXPECT_EQ(home.text(), QStringLiteral("Home"));
    EXPECT_EQ(titleLabel(home)->text(), QStringLiteral("Home"));
    home.setUrl(QStringLiteral("https://wms.example/home"));
    EXPECT_EQ(home.url, QStringLiteral("https://wms.example/home"));

    PBrowserTabItemX function(nullptr, PBrowserTabItemX::FunctionTab, QStringLiteral("Report"));
    function.setText(QStringLiteral("Other"));
    function.setUrl(QStringLiteral("https://wms.example/f"));
    EXPECT_EQ(function.text(), QStringLiteral("Report"));
    EXPECT_TRUE(function.url.isEmpty());
}

// A page's title is text, never markup: a title holding an image tag of a local file shows the
// tag's characters in the label and in the tool tip.
TEST(PBrowserTabItemX, PageTitlesShowAsPlainText)
{
    const QString markup = QStringLiteral("<img src=\"/etc/hostname\"><b>bold</b>");
    // A title can arrive through the constructor or through setText, and both ways have to treat
    // it as plain text.
    PBrowserTabItemX created(nullptr, PBrowserTabItemX::PageTab, markup);
    PBrowserTabItemX renamed(nullptr, PBrowserTabItemX::PageTab, QStringLiteral("x"));
    renamed.setText(markup);
    for (PBrowserTabItemX *tab : { &created, &renamed }) {
        QLabel *label = titleLabel(*tab);
        // The label can be told to use plain text, but a tool tip has no such setting, hence the
        // escaping checked below.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), markup);
        EXPECT_EQ(tab->text(), markup);
        // Rich text in a tool tip is shown as such; the title's own characters arrive escaped.
        EXPECT_TRUE(tab->toolTip().contains(markup.toHtmlEscaped())) << tab->toolTip().toStdString();
        EXPECT_FALSE(tab->toolTip().contains(QStringLiteral("<img")));
    }
}

// Chinese gets its own titles and the other languages tested fall back to English, Russian
// included. A function tab has no default title.
TEST(PBrowserTabItemX, DefaultTitlesByLanguage)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab, chinese), "主页");
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::PageTab, chinese), "新的标签页");
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab, english), "Home");
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::PageTab, english), "New Tab");
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::PageTab, russian), "New Tab");
    EXPECT_EQ(PBrowserTabItemX::defaultTitle(PBrowserTabItemX::FunctionTab, chinese), "");
}

// Run as a child with a system locale of the parent's choosing: prints the titles an empty
// title gives.
TEST(PBrowserTabItemXChild, PrintsDefaultTitles)
{
    // Only the parent test sets this variable, so an ordinary run of the whole suite skips this
    // one.
    if (qEnvironmentVariableIsEmpty("TEV_TAB_TITLE_CHILD"))
        GTEST_SKIP() << "runs as a child of DefaultTitlesFollowTheSystemLocale";
    PBrowserTabItemX home(nullptr, PBrowserTabItemX::HomeTab, QString());
    PBrowserTabItemX page(nullptr, PBrowserTabItemX::PageTab, QString());
    PBrowserTabItemX function(nullptr, PBrowserTabItemX::FunctionTab, QString());
    // Prints home, page and function title, then the page's label text to show that the label
    // received the default too. The brackets mark the part that the parent cuts out of the test
    // runner's own output.
    printf("TITLES[%s|%s|%s|%s]\n", qPrintable(home.text()), qPrintable(page.text()),
           qPrintable(function.text()), qPrintable(titleLabel(page)->text()));
}

// The system locale is fixed for a running process, so each language gets a fresh child process of
// this same executable with its own LANG.
TEST(PBrowserTabItemX, DefaultTitlesFollowTheSystemLocale)
{
    const struct
    {
        const char *lang;
        // The fields are separated by bars; the empty one between two bars is the function tab's
        // title.
        QString expected;
    } cases[] = {
        { "zh_CN.UTF-8", QStringLiteral("主页|新的标签页||新的标签页") },
        { "zh_TW.UTF-8", QStringLiteral("主页|新的标签页||新的标签页") },
        { "en_US.UTF-8", QStringLiteral("Home|New Tab||New Tab") },
        { "ru_RU.UTF-8", QStringLiteral("Home|New Tab||New Tab") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES take precedence over LANG, so values inherited from the machine
        // would override the language of the case.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        env.insert(QStringLiteral("TEV_TAB_TITLE_CHILD"), QStringLiteral("1"));
        // Lets the child create its widgets without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        // The filter limits the child to the printing test; without it the child would run this
        // test too and start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=PBrowserTabItemXChild.PrintsDefaultTitles") });
        // Gives up after 30 seconds, so a hanging child fails the test instead of blocking the
        // suite.
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const int start = out.indexOf(QStringLiteral("TITLES["));
        ASSERT_GE(start, 0) << out.toStdString();
        const int end = out.indexOf(QLatin1Char(']'), start);
        // The marker "TITLES[" is 7 characters long: with it at 100 and the closing bracket at
        // 120, the 13 characters from 107 on are taken.
        EXPECT_EQ(out.mid(start + 7, end - start - 7), c.expected);
    }
}

// The order of the steps matters, because each look depends on the one before: the deselected
// style has to be checked before the pointer enters, as leaving sets a different string.
TEST(PBrowserTabItemX, SelectionLooksAndCloseButton)
{
    for (auto type : { PBrowserTabItemX::PageTab, PBrowserTabItemX::HomeTab }) {
        SCOPED_TRACE(type);
        PBrowserTabItemX tab(nullptr, type, QStringLiteral("t"));
        tab.setSelected(true);
        EXPECT_TRUE(tab.isSelected());
        EXPECT_EQ(tab.styleSheet(), kSelected);
        // A home tab has no close button, so looking at it there would dereference null.
        if (type == PBrowserTabItemX::PageTab) {
            EXPECT_TRUE(closeButton(tab)->isVisibleTo(&tab));
        }
        // The selected tab keeps its look under the pointer.
        sendEnter(tab);
        EXPECT_EQ(tab.styleSheet(), kSelected);
        sendLeave(tab);
        EXPECT_EQ(tab.styleSheet(), kSelected);

        tab.setSelected(false);
        EXPECT_EQ(tab.styleSheet(), kUnselected);
        if (type == PBrowserTabItemX::PageTab) {
            EXPECT_FALSE(closeButton(tab)->isVisibleTo(&tab));
        }
        sendEnter(tab);
        EXPECT_EQ(tab.styleSheet(), kHover);
        sendLeave(tab);
        EXPECT_EQ(tab.styleSheet(), kLeave);
    }
}

// Selecting a function tab or a strip button changes no style. A function tab ignores the pointer
// as well, while a strip button gains a grey background on entry.
TEST(PBrowserTabItemX, FunctionTabsAndStripButtonsKeepTheirLookOnSelection)
{
    PBrowserTabItemX function(nullptr, PBrowserTabItemX::FunctionTab, QStringLiteral("f"));
    function.setSelected(true);
    EXPECT_TRUE(function.isSelected());
    EXPECT_EQ(function.styleSheet(), kConstructed);
    sendEnter(function);
    sendLeave(function);
    EXPECT_EQ(function.styleSheet(), kConstructed);

    const struct
    {
        PBrowserTabItemX::TabType type;
        const char *image;
    } buttons[] = { { PBrowserTabItemX::AddButton, "add_01.png" },
                    { PBrowserTabItemX::BackButton, "back.png" },
                    { PBrowserTabItemX::RightButton, "right.png" } };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.image);
        PBrowserTabItemX button(nullptr, b.type, QString());
        // These types have no default title, so the empty text stays empty.
        EXPECT_EQ(button.text(), QString());
        button.setSelected(true);
        EXPECT_EQ(button.styleSheet(), kConstructed);
        sendEnter(button);
        EXPECT_EQ(button.styleSheet(),
                  QStringLiteral("QWidget{background-color:rgb(219, 224, "
                                 "231);background-image:url(:/images/resources/%1);background-"
                                 "repeat:no-repeat;background-position:center;}")
                      .arg(b.image));
        sendLeave(button);
        // Leaving removes the hover colour but keeps the button's own image, so the button does
        // not return to the constructed style.
        EXPECT_EQ(button.styleSheet(),
                  QStringLiteral("QWidget{background-image:url(:/images/resources/%1);"
                                 "background-repeat:no-repeat;background-position:center;}")
                      .arg(b.image));
    }
}

// Records the presses and double clicks that reach it from its children.
class PressRecorder : public QWidget
{
public:
    int presses = 0;
    int doubleClicks = 0;

protected:
    // Qt passes a mouse event on to the parent when the child ignores it, so these counters rise
    // only for events the tab did not keep.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
};

TEST(PBrowserTabItemX, PressesTravelOnAndDoubleClicksStop)
{
    PressRecorder window;
    window.resize(400, 60);
    auto *tab = new PBrowserTabItemX(&window, PBrowserTabItemX::PageTab, QStringLiteral("t"));
    tab->changeSize(200, 41);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The spies count what the tab itself reports, the recorder what travels on to the window; a
    // press does both.
    QSignalSpy clicked(tab, &PBrowserTabItemX::clicked);
    QSignalSpy doubleClicked(tab, &PBrowserTabItemX::doubleClicked);

    QTest::mousePress(tab, Qt::LeftButton, Qt::NoModifier, QPoint(5, 20));
    QTest::mouseRelease(tab, Qt::LeftButton, Qt::NoModifier, QPoint(5, 20));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(window.presses, 1);
    // The right button counts as a click just like the left one.
    QTest::mousePress(tab, Qt::RightButton, Qt::NoModifier, QPoint(5, 20));
    QTest::mouseRelease(tab, Qt::RightButton, Qt::NoModifier, QPoint(5, 20));
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(window.presses, 2);

    // mouseDClick also sends ordinary presses and releases, so from here on only the double-click
    // counts are checked.
    QTest::mouseDClick(tab, Qt::LeftButton, Qt::NoModifier, QPoint(5, 20));
    EXPECT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(window.doubleClicks, 0);
}

TEST(PBrowserTabItemX, CloseButtonReportsCloseClicked)
{
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::PageTab, QStringLiteral("t"));
    tab.changeSize(200, 41);
    // The close button is hidden on an unselected tab, so the tab has to be selected before the
    // button can be clicked.
    tab.setSelected(true);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QSignalSpy closed(&tab, &PBrowserTabItemX::closeClicked);
    QSignalSpy clicked(&tab, &PBrowserTabItemX::clicked);
    QTest::mouseClick(closeButton(tab), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    // The button keeps its mouse events, so closing a tab does not also report a click on it.
    EXPECT_EQ(clicked.count(), 0);
}

// The style sheet's background shows on the plain widget subclasses, also when the look was
// changed before the first show (as a new tab's selection is).
TEST(TabWidgetPainting, StyleSheetBackgroundsArePainted)
{
    QWidget holder;
    holder.resize(200, 60);
    auto *strip = new PResizeNotifyWidget(&holder);
    // Placed clear of the tab, which covers x 0 to 59: the pixel at (2, 2) then belongs to the tab
    // and the one at (120, 10) to the strip.
    strip->setGeometry(100, 0, 40, 20);
    strip->setStyleSheet(QStringLiteral("PResizeNotifyWidget{background-color: rgb(10, 200, 30);}"));
    auto *tab = new PBrowserTabItemX(&holder, PBrowserTabItemX::FunctionTab, QString());
    tab->changeSize(60, 41);
    tab->setStyleSheet(QStringLiteral("QWidget{background-color: rgb(200, 10, 30);}"));
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    const QImage image = holder.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(200, 10, 30));
    EXPECT_EQ(image.pixelColor(120, 10), QColor(10, 200, 30));
}

TEST(PResizeNotifyWidget, AnnouncesEveryResizeWithTheNewSize)
{
    PResizeNotifyWidget strip;
    strip.resize(100, 59);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    // Attached after the first show, so the resize events of setting up are not counted.
    QSignalSpy resized(&strip, &PResizeNotifyWidget::resized);
    strip.resize(370, 59);
    strip.resize(860, 59);
    // Stops the test on a wrong count, as reading the second entry of a shorter list would be out
    // of range.
    ASSERT_EQ(resized.count(), 2);
    EXPECT_EQ(resized.at(0), (QList<QVariant>{ 370, 59 }));
    EXPECT_EQ(resized.at(1), (QList<QVariant>{ 860, 59 }));
}

// A holder with the strip's layout and n fixed-size tabs.
struct StackFixture
{
    // The tabs and the layout belong to the holder and go away with it. The holder is never shown;
    // the tests call the layout's setGeometry directly and read the positions it gives.
    explicit StackFixture(int n, int width)
    {
        layout = new PStackTabItemLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The spacing is part of the expected positions, as it is added to each step.
        layout->setSpacing(2);
        for (int i = 0; i < n; ++i) {
            auto *tab = new PBrowserTabItemX(&holder, PBrowserTabItemX::PageTab, QString());
            tab->changeSize(width, 41);
            layout->addWidget(tab);
            tabs << tab;
        }
    }
    QList<int> lefts() const
    {
        QList<int> x;
        for (auto *tab : tabs)
            x << tab->x();
        return x;
    }
    QWidget holder;
    PStackTabItemLayout *layout;
    QList<PBrowserTabItemX *> tabs;
};

// The step is 0.7 of the width plus the spacing of 2: 149 for 210 and 72 for 100. For 109 it is
// 78.3, and the fraction is kept until the end: the third tab is at 156.6, cut to 156, and the
// seventh at 469.8 + 78.3 = 548.1, so 548. Rounding the step first would give 468 there.
TEST(PStackTabItemLayout, PlacesEachTabSevenTenthsOfAWidthAfterTheLast)
{
    const struct
    {
        int n, width, originX;
        QList<int> lefts;
    } cases[] = {
        { 1, 210, 0, { 0 } },
        { 2, 210, 0, { 0, 149 } },
        { 3, 100, 0, { 0, 72, 144 } },
        { 3, 100, 15, { 15, 87, 159 } },
        { 10, 109, 0, { 0, 78, 156, 234, 313, 391, 469, 548, 626, 704 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " tabs of " << c.width);
        StackFixture f(c.n, c.width);
        f.layout->setGeometry(QRect(c.originX, 4, 860, 49));
        EXPECT_EQ(f.lefts(), c.lefts);
        // Each keeps its fixed size; the item places it in its rectangle.
        for (auto *tab : f.tabs)
            EXPECT_EQ(tab->size(), QSize(c.width, 41));
    }
}

// In the strip (59 pixels high) every tab sits where a single one does, however many there are.
TEST(PStackTabItemLayout, TabsKeepTheirHeightInTheStripWhateverTheirCount)
{
    // At a step of 72, twenty tabs would need 19 * 72 + 100 = 1468 pixels, far more than the 860
    // given, so the larger counts also cover a crowded strip.
    for (int n : { 1, 2, 3, 5, 10, 20 }) {
        SCOPED_TRACE(testing::Message() << n << " tabs");
        StackFixture f(n, 100);
        f.layout->setGeometry(QRect(0, 0, 860, 59));
        for (auto *tab : f.tabs)
            EXPECT_EQ(tab->y(), (59 - 41) / 2);
    }
}

TEST(PStackTabItemLayout, HoldsItsItemsInOrder)
{
    StackFixture f(3, 100);
    EXPECT_EQ(f.layout->count(), 3);
    EXPECT_EQ(f.layout->itemAt(0)->widget(), f.tabs[0]);
    EXPECT_EQ(f.layout->itemAt(2)->widget(), f.tabs[2]);
    // Qt walks a layout by raising the index until itemAt gives null, so an index out of range has
    // to give null, for takeAt as well.
    EXPECT_EQ(f.layout->itemAt(3), nullptr);
    EXPECT_EQ(f.layout->itemAt(-1), nullptr);
    EXPECT_EQ(f.layout->takeAt(3), nullptr);
    EXPECT_EQ(f.layout->takeAt(-1), nullptr);
    // Removes the layout's item but not the tab, and the later items move up by one.
    f.layout->removeWidget(f.tabs[1]);
    EXPECT_EQ(f.layout->count(), 2);
    EXPECT_EQ(f.layout->itemAt(1)->widget(), f.tabs[2]);
    QLayoutItem *taken = f.layout->takeAt(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->widget(), f.tabs[0]);
    // takeAt hands the item to the caller, who has to delete it; the tab inside still belongs to
    // the holder.
    delete taken;
    EXPECT_EQ(f.layout->count(), 1);
}

// The hint starts at 100 x 70, grows to cover larger items and then adds the spacing once per item
// in both directions. The minimum is built the same way but without that start, and an empty
// layout gives zero for both.
TEST(PStackTabItemLayout, SizeHintAndMinimumGrowWithTheSpacing)
{
    PStackTabItemLayout empty;
    empty.setSpacing(2);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty.minimumSize(), QSize(0, 0));

    QWidget holder;
    PStackTabItemLayout layout(nullptr);
    layout.setSpacing(2);
    QWidget item(&holder);
    item.setMinimumSize(30, 41);
    layout.addItem(new QWidgetItem(&item));
    // A plain widget without a layout hints (-1, -1); the start of 100 x 70 dominates.
    EXPECT_EQ(layout.sizeHint(), QSize(102, 72));
    // The item's minimum of 30 x 41 plus one spacing of 2 on each side of the sum: 32 x 43.
    EXPECT_EQ(layout.minimumSize(), QSize(32, 43));

    // An item hinting 60 x 41: the hint still starts at 100 x 70.
    class Hinted : public QWidget
    {
    public:
        using QWidget::QWidget;
        QSize sizeHint() const override { return { 60, 41 }; }
    };
    PStackTabItemLayout one(nullptr);
    one.setSpacing(2);
    Hinted hinted(&holder);
    one.addItem(new QWidgetItem(&hinted));
    EXPECT_EQ(one.sizeHint(), QSize(102, 72));

    Hinted wide(&holder);
    wide.setMinimumSize(0, 0);
    PStackTabItemLayout two(nullptr);
    two.setSpacing(2);
    // The same widget may stand in two layouts here because addItem does not reparent it; each
    // layout owns just its own QWidgetItem.
    two.addItem(new QWidgetItem(&hinted));
    two.addItem(new QWidgetItem(&wide));
    // Two items add the spacing twice, 100 + 4 and 70 + 4, so it is counted per item and not per
    // gap between items.
    EXPECT_EQ(two.sizeHint(), QSize(104, 74));
}

} // namespace
