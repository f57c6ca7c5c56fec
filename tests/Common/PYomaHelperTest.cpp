/*
 * Checks how an identifier is derived from a hardware UUID, in a standard and a URL form, and how
 * a helper computes, caches, logs and signals it. Most tests hand the helper a lambda in place of
 * the UUID source, so they can count the reads and choose the value. The first getter or calYoma
 * call triggers the read, and later calls reuse the result. The last test covers a marker file in
 * the user data folder.
 */
#include "PYomaHelper.h"

#include "LogCapture.h"
#include "PlatformHardware.h"
#include "TestUserDataDir.h"

#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST(PYomaHelperTest, IdentifierVectors)
{
    // "abc" gives no special characters, so its two forms are equal. The empty UUID gives two plus
    // signs, which turn into minus signs, so only that row tells the forms apart.
    struct Case
    {
        const char *uuid;
        const char *standard;
        const char *url;
    } cases[] = {
        { "abc", "KAFQMDZST7BIGNAWP30O4X9Y", "KAFQMDZST7BIGNAWP30O4X9Y" },
        { "", "1B2M2Y8ASGQIYEMACZJS+EJ+", "1B2M2Y8ASGQIYEMACZJS-EJ-" },
    };
    for (const Case &c : cases) {
        QString url;
        EXPECT_EQ(PYomaHelper::yomaOf(QString::fromLatin1(c.uuid), &url), c.standard) << c.uuid;
        EXPECT_EQ(url, c.url) << c.uuid;
    }
}

TEST(PYomaHelperTest, BothFormsHaveTheDocumentedShape)
{
    int withSpecialCharacters = 0;
    for (int i = 0; i < 200; ++i) {
        // The counter becomes eight upper-case hex digits, so i = 199 gives "000000C7-0042-...".
        const QString uuid = QStringLiteral("%1-0042-3510-8051-B4C04F4A4E32")
                                 .arg(i, 8, 16, QLatin1Char('0'))
                                 .toUpper();
        QString url;
        const QString standard = PYomaHelper::yomaOf(uuid, &url);
        ASSERT_EQ(standard.size(), 24);
        EXPECT_EQ(standard, standard.toUpper());
        EXPECT_FALSE(standard.contains(QLatin1Char('=')));
        QString expectedUrl = standard;
        expectedUrl.replace(QLatin1Char('+'), QLatin1Char('-'));
        expectedUrl.replace(QLatin1Char('/'), QLatin1Char('_'));
        EXPECT_EQ(url, expectedUrl);
        if (standard != url)
            ++withSpecialCharacters;
    }
    // Without at least one '+' or '/' among the 200 values, the comparison of the two forms would
    // prove nothing.
    EXPECT_GT(withSpecialCharacters, 0);
}

TEST(PYomaHelperTest, ComputesOnceForRacingThreadsAndEmitsOutsideTheLock)
{
    std::atomic<int> reads{ 0 };
    PYomaHelper helper([&reads]() {
        ++reads;
        // The slow read keeps the first thread busy long enough for the others to arrive before a
        // result exists.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return QStringLiteral("abc");
    });
    // A receiver that calls back into the helper from the signal: it would deadlock if the
    // signal were emitted with the mutex held.
    std::atomic<int> emitted{ 0 };
    // With no context object the lambda runs directly in the emitting thread, hence the atomic
    // counter.
    QObject::connect(&helper, &PYomaHelper::yomaReady, [&](const QString &yoma) {
        EXPECT_EQ(yoma, helper.getYoma());
        EXPECT_EQ(helper.getYomaUrlEncoding(), "KAFQMDZST7BIGNAWP30O4X9Y");
        ++emitted;
    });

    QString results[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) {
        // Odd threads ask for the standard form and even ones for the URL form. Each writes only
        // its own slot, and the slots are read after the joins, so they need no lock.
        threads[i] = std::thread(
            [&, i]() { results[i] = (i % 2) ? helper.getYoma() : helper.getYomaUrlEncoding(); });
    }
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(emitted.load(), 1);
    for (const QString &r : results)
        EXPECT_EQ(r, "KAFQMDZST7BIGNAWP30O4X9Y");
}

TEST(PYomaHelperTest, SendYomaAndCalYoma)
{
    int reads = 0;
    PYomaHelper helper([&reads]() {
        ++reads;
        return QString();
    });
    QSignalSpy spy(&helper, &PYomaHelper::yomaReady);

    // Before anything is computed, sendYoma returns an empty text and neither reads the UUID nor
    // emits.
    EXPECT_EQ(helper.sendYoma(), "");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(reads, 0);

    // Each calYoma call emits, but the UUID is read just once. The getter that follows finds the
    // value ready and emits nothing, so the count stays at 2.
    EXPECT_EQ(helper.calYoma(), "1B2M2Y8ASGQIYEMACZJS+EJ+");
    EXPECT_EQ(helper.calYoma(), "1B2M2Y8ASGQIYEMACZJS+EJ+");
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(helper.getYomaUrlEncoding(), "1B2M2Y8ASGQIYEMACZJS-EJ-");
    EXPECT_EQ(spy.count(), 2);

    EXPECT_EQ(helper.sendYoma(), "1B2M2Y8ASGQIYEMACZJS+EJ+");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.last().at(0).toString(), "1B2M2Y8ASGQIYEMACZJS+EJ+");
    EXPECT_EQ(helper.init(), 0);
}

TEST(PYomaHelperTest, LogsTheIdentifierAndAMissingUuid)
{
    LogCapture log;
    PYomaHelper missing([]() { return QString(); });
    missing.getYoma();
    EXPECT_EQ(log.matching("no hardware UUID could be read").size(), 1);
    // An assertion, because last() below needs at least one captured line.
    ASSERT_EQ(log.matching(QString::fromUtf8("PYomaHelper\xef\xbc\x9a")).size(), 1);
    EXPECT_TRUE(log.lines().last().startsWith("TRACE"));
    EXPECT_TRUE(log.lines().last().contains("1B2M2Y8ASGQIYEMACZJS+EJ+"));

    log.clear();
    PYomaHelper found([]() { return QStringLiteral("abc"); });
    // The second call returns the cached value, so the identifier is logged once.
    found.getYoma();
    found.getYoma();
    EXPECT_TRUE(log.matching("no hardware UUID").isEmpty());
    EXPECT_EQ(log.matching("KAFQMDZST7BIGNAWP30O4X9Y").size(), 1);
}

TEST(PYomaHelperTest, TheProcessIdentifierFollowsThePlatformUuid)
{
    QString url;
    // The expected value is computed from this machine's own UUID, so the test doesn't depend on
    // the hardware it runs on.
    const QString expected = PYomaHelper::yomaOf(PlatformHardware::hardwareUuid(), &url);
    EXPECT_EQ(PYomaHelper::instance()->getYoma(), expected);
    EXPECT_EQ(PYomaHelper::instance()->getYomaUrlEncoding(), url);
}

TEST(PYomaTagTest, TagIsAbsentUntilSet)
{
    tevtest::TestUserDataDir home;
    ASSERT_TRUE(home.isValid());
    PYomaTag tag;
    // The marker lies in the program's own data folder, beside its logs and settings.
    EXPECT_EQ(PYomaTag::tagPath(), home.appDataPath() + "/yomatag1");
    EXPECT_FALSE(tag.haveTag());
    EXPECT_TRUE(tag.setTag());
    EXPECT_TRUE(tag.haveTag());

    // Rewriting keeps the file (no truncation) and its first character "1".
    QFile file(PYomaTag::tagPath());
    // WriteOnly truncates, so the file now holds exactly "0abc". setTag must then overwrite one
    // byte to give "1abc"; truncating again would leave "1".
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0abc");
    file.close();
    EXPECT_TRUE(tag.setTag());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1abc"));
}
