// Usage records through the running producer to a fake cloud log service.

#include "PKruLogger.h"
#include "PKruUtil.h"
#include "PLogItems.h"

#include "LogCapture.h"
#include "ScopedEnv.h"
#include "VarloLogTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace varlotest;

namespace {

// The fake service recomputes each signature from the same pair the producer is configured with,
// so both sides must take these constants.
const char kAccessId[] = "LTAI0123456789ab";
const char kAccessKey[] = "Zq8SecretValue0123456789abcdef";

class PKruShipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service has to listen first, because endpoint() contains the port it was given.
        ASSERT_TRUE(service.start());
        settings = std::make_unique<LogServiceSettings>("http://" + service.endpoint(), "proj",
                                                        kAccessId, kAccessKey);
        FakeClock::install(1700000000);
    }
    void TearDown() override
    {
        // Runs while service and settings still exist, since the fixture's members are destroyed
        // after TearDown. When the test gets to its end this is a second deinit; after a failed
        // ASSERT it is the first.
        PKruLogger::deinit();
        FakeClock::uninstall();
    }

    FakeLogService service{ "proj", kAccessId, kAccessKey };
    std::unique_ptr<LogServiceSettings> settings;
    tevtest::ScopedEnv noWarehouseLookup{ "TEV_SERVERS_VARLOHOSTONLINE", QByteArray() };
};

TEST_F(PKruShipTest, RecordReachesTheServiceWithItsPairsInOrder)
{
    {
        LogCapture log(QsLogging::Error);
        PKruLogger::init();
        EXPECT_TRUE(log.matching(QStringLiteral("log producer start failed")).isEmpty());
    }
    PLogItems record(PLogType::Event);
    record.add(QStringLiteral("action"), QStringLiteral("打开消息中心"))
        .add(QStringLiteral("status"), 1);
    // Copied before upload, so the comparison does not depend on what upload leaves in the record.
    const QList<QPair<QString, QString>> expected = record.items;
    record.upload();

    // The open group closes with age.
    FakeClock::advance(4);
    // Polls in real time, up to five seconds, although the group's age is measured on the fake
    // clock.
    ASSERT_TRUE(service.waitForRequests(1));
    ASSERT_TRUE(service.problems().isEmpty()) << service.problems().join("; ").toStdString();
    const std::vector<FakeLogService::Received> received = service.received();
    ASSERT_TRUE(received.front().parsed);
    ASSERT_EQ(received.front().group.logs.size(), 1u);
    const std::vector<Pair> &contents = received.front().group.logs.front().contents;
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(contents.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(contents[i].first, expected[int(i)].first.toStdString());
        EXPECT_EQ(contents[i].second, expected[int(i)].second.toStdString());
    }

    PKruUtil util;
    QStringList texts;
    // Gives 32 texts, alternating key and value: t(0) is "k1", t(1) is "v1" and t(31) is "v16".
    for (int i = 1; i <= 16; ++i)
        texts << QStringLiteral("k%1").arg(i) << QStringLiteral("v%1").arg(i);
    const auto t = [&](int i) { return texts.at(i); };
    EXPECT_EQ(util.Upload_KRU_LOG(t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10),
                                  t(11), t(12), t(13), t(14), t(15), t(16), t(17), t(18), t(19),
                                  t(20), t(21), t(22), t(23), t(24), t(25), t(26), t(27), t(28),
                                  t(29), t(30), t(31)),
              0);

    PKruLogger::deinit();
    // With the producer gone, put has to report failure to its caller with -1.
    EXPECT_EQ(PKruLogger::put({ { QStringLiteral("k"), QStringLiteral("v") } }), -1);
}

} // namespace
