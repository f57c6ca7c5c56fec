// The device lookup started in the background: nobody waits for a warehouse system that
// accepts the connection and never answers. Own program: the properties are process-wide.
#include "PDeviceProperties.h"

#include "ServerSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

TEST(PDeviceLookup, BackgroundLookupNeverBlocksTheCaller)
{
    QTcpServer silent; // the kernel completes the connections; nothing is ever read or answered
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    tevtest::ServerSettings settings(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));

    EXPECT_EQ(PDeviceProperties::lookedUp(), nullptr) << "no instance yet, and none is made";
    QElapsedTimer timer;
    timer.start();
    PDeviceProperties::startLookup();
    PDeviceProperties *properties = PDeviceProperties::instance();
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_TRUE(properties->getWarehouseId().isEmpty());
    EXPECT_FALSE(PDeviceProperties::waitForLookup(0)) << "the lookup waits for the server";
    EXPECT_EQ(PDeviceProperties::lookedUp(), nullptr) << "not while the lookup runs";
    std::atomic<int> endings{ 0 };
    std::atomic<bool> endedOnLookupThread{ false };
    std::atomic<bool> lookedUpAtEnd{ false };
    PDeviceProperties::whenLookupEnded([&] {
        endedOnLookupThread = QThread::currentThread()->objectName() == "DeviceLookup";
        lookedUpAtEnd = PDeviceProperties::lookedUp() == properties;
        ++endings;
    });

    // The calling thread keeps running its events meanwhile.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(PDeviceProperties::instance(), properties);

    EXPECT_TRUE(PDeviceProperties::waitForLookup(15000));
    EXPECT_GE(timer.elapsed(), 1500) << "the requests ran into their time-outs";
    EXPECT_TRUE(properties->getWarehouseId().isEmpty());
    PDeviceProperties::startLookup(); // a second start does nothing
    EXPECT_TRUE(PDeviceProperties::waitForLookup(0));

    // Told once, on the lookup's thread, when the result was final; later askers at once.
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(endedOnLookupThread);
    EXPECT_TRUE(lookedUpAtEnd);
    EXPECT_EQ(PDeviceProperties::lookedUp(), properties);
    bool atOnce = false;
    PDeviceProperties::whenLookupEnded([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);

    // Another process's result is taken only in place of a lookup.
    EXPECT_FALSE(PDeviceProperties::adopt({ { "warehouseId", "W-1" } }));
    EXPECT_TRUE(properties->getWarehouseId().isEmpty());
    EXPECT_EQ(properties->values().keys(),
              (QStringList{ "UDID", "country", "externalIp", "hostname", "ip", "mac",
                            "warehouseCode", "warehouseId", "warehouseName" }));
}
