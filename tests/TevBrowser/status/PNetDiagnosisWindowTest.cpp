/*
 * Checks the network diagnosis window, whose text is made of eight sections that start as
 * placeholders and are filled by updateContent, one result per tag. shownText() gives the text
 * with CR LF line ends, and the text edit is compared with the same text using plain line feeds.
 * isProcessing() is more than a query: once all eight sections are done it also resets them, so
 * the order of calls matters. Expected texts are built from the placeholders with withSection
 * rather than written out in full.
 */
#include "BreathlightTranslator.h"
#include "PNetDiagnosisWindow.h"

#include <QLabel>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Order in which the sections appear, which is not tied to the order of results. The tags are
// matched exactly, including the space in "PING DN".
const char *const kDisplayOrder[] = {"PING GATEWAY", "PING DNS1", "PING DNS2", "PING DN",
                                     "ARP",          "NSLOOKUP1", "NSLOOKUP2", "TRACERT"};

QString placeholders()
{
    QString text;
    for (const char *tag : kDisplayOrder)
        text += QStringLiteral("------ %1 ------\r\nProcessing .......\r\n").arg(QLatin1String(tag));
    return text;
}

// The text with one section's header and body replaced.
QString withSection(QString text, const QString &tag, const QString &header, const QString &body)
{
    const QString old = QStringLiteral("------ %1 ------\r\nProcessing .......\r\n").arg(tag);
    // Reports a tag that is misspelt or already replaced; replace() would otherwise leave the text
    // as it was without a word.
    EXPECT_TRUE(text.contains(old));
    return text.replace(old, header + body);
}

class PNetDiagnosisWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { window = std::make_unique<PNetDiagnosisWindow>(nullptr); }

    QString edited() const { return window->findChild<QTextEdit *>("textEdit")->toPlainText(); }
    // What the text edit shows for a text with CR LF line ends.
    static QString shown(QString text) { return text.replace(QLatin1String("\r\n"), "\n"); }

    std::unique_ptr<PNetDiagnosisWindow> window;
};

TEST_F(PNetDiagnosisWindowTest, NewWindowShowsTheEightPlaceholdersInOrder)
{
    EXPECT_EQ(PNetDiagnosisWindow::instance, window.get());
    EXPECT_EQ(window->shownText(), placeholders());
    EXPECT_EQ(edited(), shown(placeholders()));
    QTextEdit *edit = window->findChild<QTextEdit *>("textEdit");
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(int(window->windowFlags()), 0x4C80B);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->size(), QSize(478, 399));
    EXPECT_EQ(window->findChild<QLabel *>("label_expStatus")->text(),
              QStringLiteral("Network Diagnosis"));
}

TEST_F(PNetDiagnosisWindowTest, ArpResultIsFormattedByteForByte)
{
    // The parts are joined to "\r\nA\r\n\r\nB\r\n". The double line end shrinks to one, the
    // leading one is dropped, and one more is added at the end, which leaves "A\r\nB\r\n\r\n".
    window->updateContent("ARP", "arp -a",
                          {QStringLiteral("\r\nA\r\n"), QStringLiteral("\r\n"), QStringLiteral("B\r\n")});
    const QString expected = withSection(placeholders(), "ARP", "------ ARP(arp -a) ------\r\n",
                                         "A\r\nB\r\n\r\n");
    EXPECT_EQ(window->shownText(), expected);
    EXPECT_EQ(edited(), shown(expected));
}

TEST_F(PNetDiagnosisWindowTest, SecondResultOfACheckAddsItsCommandAndKeepsTheBody)
{
    window->updateContent("ARP", "C1", {"first"});
    // The newer command is put in front of the older one in the header, while its output "second"
    // is not shown.
    window->updateContent("ARP", "C2", {"second"});
    EXPECT_EQ(window->shownText(), withSection(placeholders(), "ARP",
                                               "------ ARP(C2)(C1) ------\r\n", "first\r\n"));
}

TEST_F(PNetDiagnosisWindowTest, UnknownTagsChangeNoSectionButReshowTheText)
{
    window->updateContent("PING DNS1", "ping 1", {"ok"});
    const QString one = withSection(placeholders(), "PING DNS1", "------ PING DNS1(ping 1) ------\r\n",
                                    "ok\r\n");
    ASSERT_EQ(window->shownText(), one);
    // Emptied by hand, so that the text found below can only come from the update with an unknown
    // tag.
    window->findChild<QTextEdit *>("textEdit")->clear();
    // Wrong case, a mere prefix, a trailing space and an empty tag: none of them may match a
    // section.
    for (const QString &tag : {QStringLiteral("arp"), QStringLiteral("PING"), QStringLiteral("ping dns1"),
                              QStringLiteral("ARP "), QString()}) {
        window->updateContent(tag, "x", {"y"});
        EXPECT_EQ(window->shownText(), one) << tag.toStdString();
        EXPECT_EQ(edited(), shown(one)) << tag.toStdString();
    }
}

TEST_F(PNetDiagnosisWindowTest, RunsOfLineEndsCollapse)
{
    struct Case
    {
        int lineEnds;
        int left;
    };
    // One pass replaces pairs, a second pass replaces triples of what is left.
    const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 2}, {8, 2}};
    for (const Case &c : cases) {
        // A fresh window for each case, because a section keeps its first body and would ignore
        // the later ones.
        PNetDiagnosisWindow w(nullptr);
        w.updateContent("TRACERT", "t", {"A" + QString("\r\n").repeated(c.lineEnds) + "B"});
        EXPECT_EQ(w.shownText(),
                  withSection(placeholders(), "TRACERT", "------ TRACERT(t) ------\r\n",
                              "A" + QString("\r\n").repeated(c.left) + "B\r\n"))
            << c.lineEnds;
    }
    // A leading line end is dropped after the collapsing; an empty result still completes.
    window->updateContent("NSLOOKUP2", "n", {"\r\n", "\r\n", "\r\n", "\r\nX"});
    window->updateContent("PING DN", "p", {});
    EXPECT_EQ(window->shownText(),
              withSection(withSection(placeholders(), "NSLOOKUP2", "------ NSLOOKUP2(n) ------\r\n",
                                      "\r\nX\r\n"),
                          "PING DN", "------ PING DN(p) ------\r\n", "\r\n"));
}

TEST_F(PNetDiagnosisWindowTest, IsProcessingWhileSomeButNotAllChecksAreDone)
{
    // With no section done, nothing counts as running.
    EXPECT_FALSE(window->isProcessing());
    QString all = placeholders();
    for (int i = 0; i < 8; ++i) {
        const QString tag = QLatin1String(kDisplayOrder[i]);
        window->updateContent(tag, "cmd", {"out " + tag});
        // Each tag is replaced once, so the expected text grows along with the window.
        all = withSection(all, tag, "------ " + tag + "(cmd) ------\r\n", "out " + tag + "\r\n");
        if (i < 7) {
            EXPECT_TRUE(window->isProcessing()) << i;
        }
    }
    // Has to be read before isProcessing() is called below, since that call resets the finished
    // sections.
    EXPECT_EQ(window->shownText(), all);
    EXPECT_FALSE(window->isProcessing());
    // The sections are reset; the text edit keeps the results until the next update or clear.
    EXPECT_EQ(window->shownText(), placeholders());
    EXPECT_EQ(edited(), shown(all));
    EXPECT_FALSE(window->isProcessing());
    // An unknown tag changes no section but refreshes the text edit, which now shows the reset
    // placeholders.
    window->updateContent("PING", "", {});
    EXPECT_EQ(edited(), shown(placeholders()));
}

TEST_F(PNetDiagnosisWindowTest, ClearContentShowsThePlaceholdersAndResets)
{
    window->updateContent("PING GATEWAY", "g", {"up"});
    window->clearContent();
    EXPECT_EQ(edited(), shown(placeholders()));
    // The filled section has been reset; one result left over would make this true.
    EXPECT_FALSE(window->isProcessing());
    // The shown text is only rebuilt by the next update.
    window->updateContent("PING DNS2", "d", {"r"});
    // PING GATEWAY is back to its placeholder, so nothing from before the clearing shows up again.
    EXPECT_EQ(window->shownText(), withSection(placeholders(), "PING DNS2",
                                               "------ PING DNS2(d) ------\r\n", "r\r\n"));
}

TEST_F(PNetDiagnosisWindowTest, OutputShowsAsPlainText)
{
    // Read as HTML, the tags would vanish from toPlainText() and the image would become an object
    // character. Both the command and the output must keep every character.
    window->updateContent("PING GATEWAY", "<b>cmd</b>", {"<img src=\"x.png\"> & <i>y</i>"});
    EXPECT_EQ(edited(), shown(withSection(placeholders(), "PING GATEWAY",
                                          "------ PING GATEWAY(<b>cmd</b>) ------\r\n",
                                          "<img src=\"x.png\"> & <i>y</i>\r\n")));
}

TEST_F(PNetDiagnosisWindowTest, InstanceIsTheLastConstructedWindow)
{
    {
        PNetDiagnosisWindow second(nullptr);
        EXPECT_EQ(PNetDiagnosisWindow::instance, &second);
    }
    // Destroying the current instance sets the pointer to null; it does not fall back to the older
    // window, which still exists here.
    EXPECT_EQ(PNetDiagnosisWindow::instance, nullptr);
    PNetDiagnosisWindow third(nullptr);
    // Destroying a window that is not the current instance must leave the pointer alone.
    window.reset();
    EXPECT_EQ(PNetDiagnosisWindow::instance, &third);
}

TEST(PNetDiagnosisWindowTranslationTest, TitleFollowsTheTranslation)
{
    const struct
    {
        QString locale;
        QString title;
    } cases[] = {
        {QStringLiteral("zh_CN"), QStringLiteral("网络诊断")},
        {QStringLiteral("ru_RU"), QStringLiteral("Network Diagnosis")},
        {QString(), QStringLiteral("Network Diagnosis")},
    };
    for (const auto &c : cases) {
        // Declared before the window, so the title is translated during construction and the
        // translator outlives the window.
        breathlighttest::ScopedTranslation translation(c.locale);
        ASSERT_TRUE(translation.loaded());
        PNetDiagnosisWindow window(nullptr);
        EXPECT_EQ(window.findChild<QLabel *>("label_expStatus")->text(), c.title)
            << c.locale.toStdString();
    }
}

} // namespace
