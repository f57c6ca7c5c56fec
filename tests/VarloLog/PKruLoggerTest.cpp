#include "PKruLogger.h"
#include "PDeviceProperties.h"
#include "PKruUtil.h"
#include "PLogItems.h"
#include "PUtil.h"
#include "PYomaHelper.h"

#include "LogCapture.h"
#include "ServerSettings.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>

using Pairs = QList<QPair<QString, QString>>;

namespace {

// What reached the producer's post, decoded from the byte strings and lengths passed.
struct Post
{
    Pairs pairs;
    QList<QPair<size_t, size_t>> lengths;
    int flush = -1;
};

QMutex postsLock;
QList<Post> posts;

int32_t capturePost(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                    const char *const *values, const size_t *valueLengths, int flush)
{
    Post post;
    post.flush = flush;
    for (int i = 0; i < pairCount; ++i) {
        post.pairs << qMakePair(QString::fromUtf8(keys[i], static_cast<int>(keyLengths[i])),
                                QString::fromUtf8(values[i], static_cast<int>(valueLengths[i])));
        post.lengths << qMakePair(keyLengths[i], valueLengths[i]);
    }
    QMutexLocker locker(&postsLock);
    posts << post;
    return 0;
}

QList<Post> takePosts()
{
    QMutexLocker locker(&postsLock);
    QList<Post> taken = posts;
    posts.clear();
    return taken;
}

QStringList keysOf(const Pairs &pairs)
{
    QStringList keys;
    for (const auto &pair : pairs)
        keys << pair.first;
    return keys;
}

const QStringList kCommonKeys
    = { "udid", "version", "dateTime",  "devWarehouseId", "devWarehouseName",
        "pid",  "tid",     "timestamp", "process",        "localIp",
        "mac",  "country", "hostName" };

const QByteArray kLookupPath = "/warehouse/warehouseInfo";

class PKruLoggerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new tevtest::TestHttpServer;
        ASSERT_TRUE(server->start());
        server->setReply(kLookupPath, tevtest::TestHttpReply::text(200, "{}"));
        settings = new tevtest::ServerSettings(server->hostPort());
        qputenv("YOMA", "FIRST-YOMA");
    }
    static void TearDownTestSuite()
    {
        delete settings;
        delete server;
    }
    void SetUp() override
    {
        PKruLogger::setPostFunction(&capturePost);
        takePosts();
    }
    void TearDown() override { PKruLogger::setPostFunction(nullptr); }

    static void bindWarehouse(const QByteArray &reply)
    {
        server->setReply(kLookupPath, tevtest::TestHttpReply::text(200, reply));
        PDeviceProperties::instance()->refresh();
    }

    static tevtest::TestHttpServer *server;
    static tevtest::ServerSettings *settings;
};

tevtest::TestHttpServer *PKruLoggerTest::server = nullptr;
tevtest::ServerSettings *PKruLoggerTest::settings = nullptr;

QString value(const Pairs &pairs, const QString &key)
{
    for (const auto &pair : pairs) {
        if (pair.first == key)
            return pair.second;
    }
    return QStringLiteral("<absent>");
}

TEST_F(PKruLoggerTest, EventRecordHoldsTheCommonFieldsThenItsOwn)
{
    bindWarehouse(R"({"success":true,"data":{"warehouseId":"7","warehouseName":"东仓"}})");
    PLogItems(PLogType::Event)
        .add(QStringLiteral("action"), QStringLiteral("打开"))
        .add(QStringLiteral("timestamp"), 1700000000u)
        .upload();

    const QList<Post> sent = takePosts();
    ASSERT_EQ(sent.size(), 1);
    const Post &post = sent.first();
    EXPECT_EQ(post.flush, 0);
    QStringList expectedKeys = kCommonKeys;
    expectedKeys << "action"
                 << "timestamp";
    ASSERT_EQ(keysOf(post.pairs), expectedKeys);

    const Pairs &p = post.pairs;
    EXPECT_EQ(p[0].second, QStringLiteral("FIRST-YOMA"));
    EXPECT_EQ(p[1].second, QStringLiteral("2.0.0.8"));
    const QDateTime at
        = QDateTime::fromString(p[2].second, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ASSERT_TRUE(at.isValid()) << p[2].second.toStdString();
    EXPECT_LE(qAbs(at.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(p[3].second, QStringLiteral("7"));
    EXPECT_EQ(p[4].second, QStringLiteral("东仓"));
    EXPECT_EQ(p[5].second, QStringLiteral("0"));
    EXPECT_EQ(p[6].second,
              "0x" + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16));
    EXPECT_EQ(p[7].second, QString::number(at.toSecsSinceEpoch()));
    EXPECT_EQ(p[8].second, PKruLogger::processName(QCoreApplication::arguments().first()));
    EXPECT_EQ(p[9].second, PUtil::instance()->getLocalHostIP());
    EXPECT_EQ(p[11].second, QLocale::countryToString(QLocale::system().country()));
    EXPECT_EQ(p[12].second, QSysInfo::machineHostName());
    EXPECT_EQ(p[13].second, QStringLiteral("打开"));
    EXPECT_EQ(p[14].second, QStringLiteral("1700000000"));

    // Lengths are byte counts of the UTF-8 texts.
    for (int i = 0; i < p.size(); ++i) {
        EXPECT_EQ(post.lengths[i].first, static_cast<size_t>(p[i].first.toUtf8().size()));
        EXPECT_EQ(post.lengths[i].second, static_cast<size_t>(p[i].second.toUtf8().size()));
    }
}

TEST_F(PKruLoggerTest, HardwareAddressesOfAllInterfaces)
{
    QStringList addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const QString address = iface.hardwareAddress();
        if (!address.isEmpty() && address != QLatin1String("00:00:00:00:00:00"))
            addresses << address;
    }
    EXPECT_EQ(value(PKruLogger::createLogItems(), "mac"),
              PKruLogger::hardwareAddressText(addresses));
}

TEST_F(PKruLoggerTest, HardwareAddressTextIsCutAt90Characters)
{
    struct Case
    {
        int length;
        int kept;
    };
    const Case cases[] = { { 0, 0 }, { 17, 17 }, { 88, 88 }, { 89, 89 }, { 90, 88 }, { 107, 88 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // Addresses of 17 characters joined by ","; the last one fills up to the length.
        QStringList addresses;
        int total = 0;
        while (c.length - total > 18) {
            addresses << QStringLiteral("AA:BB:CC:DD:EE:FF");
            total = addresses.join(QLatin1Char(',')).size();
        }
        if (c.length > total)
            addresses << QString(c.length - total - (addresses.isEmpty() ? 0 : 1),
                                 QLatin1Char('F'));
        const QString joined = addresses.join(QLatin1Char(','));
        ASSERT_EQ(joined.size(), c.length);
        EXPECT_EQ(PKruLogger::hardwareAddressText(addresses), joined.left(c.kept));
    }
}

TEST_F(PKruLoggerTest, ProcessNameFromTheProgramPath)
{
    const QPair<QString, QString> cases[] = {
        { QStringLiteral("C:\\dir\\prog.exe"), QStringLiteral("prog") },
        { QStringLiteral("/Applications/Foo.app/Contents/MacOS/Foo"),
          QStringLiteral("/Applications/Foo") },
        { QStringLiteral("/usr/bin/tev"), QStringLiteral("/usr/bin/tev") },
        { QStringLiteral("C:\\my.dir\\prog"), QStringLiteral("prog") },
        { QString(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PKruLogger::processName(c.first), c.second) << c.first.toStdString();
}

TEST_F(PKruLoggerTest, NumbersBecomeText)
{
    PLogItems record(PLogType::Event);
    record.add("int", -5)
        .add("uint", 4294967295u)
        .add("long", -7L)
        .add("ulong", 7UL)
        .add("longlong", std::numeric_limits<long long>::min())
        .add("ulonglong", std::numeric_limits<unsigned long long>::max())
        .add("small", 0.1)
        .add("big", 1234567.0)
        .add("tiny", 0.00001234)
        .add("six", 123456.0);
    const Pairs own = record.items.mid(kCommonKeys.size());
    const Pairs expected = {
        { "int", "-5" },
        { "uint", "4294967295" },
        { "long", "-7" },
        { "ulong", "7" },
        { "longlong", "-9223372036854775808" },
        { "ulonglong", "18446744073709551615" },
        { "small", "0.1" },
        { "big", "1.23457e+06" },
        { "tiny", "1.234e-05" },
        { "six", "123456" },
    };
    EXPECT_EQ(own, expected);
}

TEST_F(PKruLoggerTest, OnlyInitAndEventRecordsAreSentAndEachUploadEmptiesTheRecord)
{
    PLogItems init(PLogType::Init);
    init.add(QStringLiteral("action"), QStringLiteral("browserInit")).upload();
    PLogItems other(static_cast<PLogType>(2));
    other.add(QStringLiteral("action"), QStringLiteral("x")).upload();
    EXPECT_TRUE(other.items.isEmpty());

    QList<Post> sent = takePosts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(value(sent.first().pairs, "action"), QStringLiteral("browserInit"));

    // A second upload posts a log with no pairs; later pairs go without the common fields.
    init.upload();
    QPair<QString, QString> late(QStringLiteral("late"), QStringLiteral("1"));
    init.add(late).upload();
    sent = takePosts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].pairs.isEmpty());
    EXPECT_EQ(sent[1].pairs, (Pairs{ { "late", "1" } }));
}

TEST_F(PKruLoggerTest, WarehouseFieldsFallBackToTheStaticValues)
{
    bindWarehouse(R"({"success":true,"data":{"warehouseId":"","warehouseName":""}})");
    ASSERT_TRUE(PDeviceProperties::instance()->getWarehouseId().isEmpty());
    Pairs items = PKruLogger::createLogItems();
    EXPECT_EQ(value(items, "devWarehouseId"), QString());
    EXPECT_EQ(value(items, "devWarehouseName"), QString());

    PKruLogger::setWarehouseId(QStringLiteral("fallback-id"));
    PKruLogger::setWarehouseName(QStringLiteral("fallback-name"));
    items = PKruLogger::createLogItems();
    EXPECT_EQ(value(items, "devWarehouseId"), QStringLiteral("fallback-id"));
    EXPECT_EQ(value(items, "devWarehouseName"), QStringLiteral("fallback-name"));

    bindWarehouse(R"({"success":true,"data":{"warehouseId":"9","warehouseName":"北仓"}})");
    items = PKruLogger::createLogItems();
    EXPECT_EQ(value(items, "devWarehouseId"), QStringLiteral("9"));
    EXPECT_EQ(value(items, "devWarehouseName"), QStringLiteral("北仓"));
    PKruLogger::setWarehouseId(QString());
    PKruLogger::setWarehouseName(QString());
}

TEST_F(PKruLoggerTest, OnceValuesStayForTheProcess)
{
    const Pairs before = PKruLogger::createLogItems();
    qputenv("YOMA", "CHANGED");
    const Pairs after = PKruLogger::createLogItems();
    EXPECT_EQ(value(after, "udid"), QStringLiteral("FIRST-YOMA"));
    for (const char *key : { "version", "pid", "process", "hostName" })
        EXPECT_EQ(value(after, key), value(before, key)) << key;
    qputenv("YOMA", "FIRST-YOMA");
}

TEST_F(PKruLoggerTest, TidOfAnotherThread)
{
    QString tid;
    quintptr id = 0;
    QThread *thread = QThread::create([&] {
        tid = value(PKruLogger::createLogItems(), "tid");
        id = reinterpret_cast<quintptr>(QThread::currentThreadId());
    });
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
    EXPECT_EQ(tid, "0x" + QString::number(id, 16));
    EXPECT_FALSE(tid.contains(QRegularExpression(QStringLiteral("[A-F]"))));
}

// The producer itself, without its settings: it does not start, and says so.
TEST_F(PKruLoggerTest, FailedProducerStartIsLoggedAndPostsAreRefused)
{
    PKruLogger::setPostFunction(nullptr);
    LogCapture log(QsLogging::Error);
    PKruLogger::init();
    const QString region = QLocale::countryToString(QLocale::system().country()) == "China"
        ? QStringLiteral("PKru is in China")
        : QStringLiteral("PKru is OverSea");
    EXPECT_EQ(log.matching(region).size(), 1);
    EXPECT_EQ(log.matching(QStringLiteral("log producer start failed")).size(), 1);

    EXPECT_EQ(PKruLogger::put(Pairs{ { "k", "v" } }), -1);
    PKruUtil util;
    EXPECT_EQ(log.matching(region).size(), 2);
    const QString k = QStringLiteral("k");
    EXPECT_EQ(util.Upload_KRU_LOG(k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k,
                                  k, k, k, k, k, k, k, k, k, k),
              -1);
}

} // namespace

int main(int argc, char **argv)
{
    // No log service settings: the producer cannot start in this test.
    for (const char *name : { "TEV_LOGSERVICE_ENDPOINT", "TEV_LOGSERVICE_PROJECT",
                              "TEV_LOGSERVICE_ACCESSKEYID", "TEV_LOGSERVICE_ACCESSKEYSECRET" })
        qputenv(name, QByteArray());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0.8"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
