/*
 * Checks how a UUID text is brought into upper-case, hyphenated form, which of two files supplies
 * it, and that the machine answers the same twice. The file-based tests write their own input into
 * a temporary folder, so their results do not depend on the computer. Only the last test asks the
 * real machine.
 */
#include "PlatformHardware.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty path when the file cannot be opened. The local QFile closes on return, so the
// content is written out before the caller passes the path on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

} // namespace

TEST(PlatformHardwareTest, NormalizesUuidTexts)
{
    // Accepted are 32 hexadecimal digits, either without hyphens or grouped 8-4-4-4-12, with white
    // space around them ignored. Everything else must give an empty text.
    struct Case
    {
        const char *input;
        const char *expected;
    } cases[] = {
        { "3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4" },
        { "4c4c4544-0042-3510-8051-b4c04f4a4e32\n", "4C4C4544-0042-3510-8051-B4C04F4A4E32" },
        { "  4C4C4544-0042-3510-8051-B4C04F4A4E32  ", "4C4C4544-0042-3510-8051-B4C04F4A4E32" },
        { "", "" },
        { "\n", "" },
        { "3d1219c7c4c5404aaa1f6d2a48adfda", "" }, // 31 digits
        { "3d1219c7c4c5404aaa1f6d2a48adfda4a", "" }, // 33 digits
        { "3d1219c7c4c5404aaa1f6d2a48adfdag", "" }, // not hexadecimal
        { "4c4c4544-00423-510-8051-b4c04f4a4e32", "" }, // hyphen out of place
        { "4c4c4544x0042-3510-8051-b4c04f4a4e32", "" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlatformHardware::normalizedUuid(QString::fromLatin1(c.input)),
                  QString::fromLatin1(c.expected))
            << c.input;
    }
}

TEST(PlatformHardwareTest, PrefersTheProductUuidAndFallsBackToTheMachineId)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString product
        = writeFile(dir, "product_uuid", "4c4c4544-0042-3510-8051-b4c04f4a4e32\n");
    const QString machine = writeFile(dir, "machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    // An existing file with unusable text must count the same as one that is absent.
    const QString garbage = writeFile(dir, "garbage", "not a uuid\n");
    const QString missing = dir.filePath("missing");

    EXPECT_EQ(PlatformHardware::hardwareUuidFrom(product, machine),
              "4C4C4544-0042-3510-8051-B4C04F4A4E32");
    EXPECT_EQ(PlatformHardware::hardwareUuidFrom(missing, machine),
              "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4");
    EXPECT_EQ(PlatformHardware::hardwareUuidFrom(garbage, machine),
              "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4");
    EXPECT_EQ(PlatformHardware::hardwareUuidFrom(missing, missing), "");
    EXPECT_EQ(PlatformHardware::hardwareUuidFrom(missing, garbage), "");
}

TEST(PlatformHardwareTest, TheMachineGivesOneStableUuid)
{
    const QString first = PlatformHardware::hardwareUuid();
    EXPECT_EQ(first, PlatformHardware::hardwareUuid());
    // A machine may offer no usable UUID, so empty passes. Otherwise normalizing the value again
    // must not change it.
    if (!first.isEmpty()) {
        EXPECT_EQ(PlatformHardware::normalizedUuid(first), first);
    }
}
