/*
 * Checks the link dialog in two states, then how it closes. An empty name leaves both fields
 * editable, while a given name is shown in a locked name field. The second test types into both
 * fields from inside the modal loop and expects the same result from three buttons and Escape.
 */
#include "PURLConfigDlg.h"
#include "PToolWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The name must be the object name of a line edit in the dialog. Otherwise the result is null, and
// the callers use it unchecked.
QLineEdit *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Does nothing unless TEV_SHOT_DIR is set. The widget renders itself here, so windows lying over
// it do not show in the picture.
void shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + "/" + name + ".png");
}

} // namespace

TEST(PURLConfigDlg, FieldsForANewAndAnExistingLink)
{
    PURLConfigDlg fresh(QString(), nullptr);
    EXPECT_EQ(fresh.objectName(), "PURLConfigDlg");
    EXPECT_EQ(int(fresh.windowFlags()), 0xC80B);
    EXPECT_TRUE(fresh.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_DOUBLE_EQ(fresh.windowOpacity(), 1.0);
    EXPECT_EQ(fresh.size(), QSize(400, 200));
    EXPECT_TRUE(field(&fresh, "nameEdit")->text().isEmpty());
    EXPECT_TRUE(field(&fresh, "nameEdit")->isEnabled());
    EXPECT_TRUE(field(&fresh, "urlEdit")->isEnabled());

    PURLConfigDlg existing(QStringLiteral("仓库系统"), nullptr);
    EXPECT_EQ(field(&existing, "nameEdit")->text(), QStringLiteral("仓库系统"));
    EXPECT_FALSE(field(&existing, "nameEdit")->isEnabled());
    EXPECT_TRUE(field(&existing, "urlEdit")->text().isEmpty());
    EXPECT_TRUE(field(&existing, "urlEdit")->isEnabled());
    existing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&existing));
    shot(&existing, "PURLConfigDlg");

    // The header's close button lies outside the dialog.
    QPushButton *close = existing.findChild<QPushButton *>("pushButton_close");
    ASSERT_NE(close, nullptr);
    // The button's corner is mapped into dialog coordinates. In a dialog 400 wide, a button
    // starting at x = 400 no longer touches it.
    const QRect where(close->mapTo(&existing, QPoint(0, 0)), close->size());
    EXPECT_FALSE(existing.rect().intersects(where));
}

TEST(PURLConfigDlg, EveryButtonAndEscapeRejectAndStoreNothing)
{
    for (const char *name : { "btnOk", "btnCancel", "btnDelete", "escape" }) {
        SCOPED_TRACE(name);
        PURLConfigDlg dialog(QString(), nullptr);
        // exec() blocks, so the input is queued first and runs once the dialog's own event loop
        // has started.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(field(&dialog, "nameEdit"), "link");
            QTest::keyClicks(field(&dialog, "urlEdit"), "http://a.test/");
            // Wrapping the name compares the text; two plain char pointers would compare
            // addresses.
            if (QByteArray(name) == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.findChild<QPushButton *>(name), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}
