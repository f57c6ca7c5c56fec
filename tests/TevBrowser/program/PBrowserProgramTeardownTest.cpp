// The quit teardown's bounds, against services that accept the connection and never answer.
#include "PBrowserProgram.h"
#include "PDeviceProperties.h"
#include "PEnvUtil.h"
#include "PKruLogger.h"
#include "PLogItems.h"
#include "PVarloCloudRegister.h"

#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

// Runs the whole quit teardown against one local server that takes requests and never replies, and
// measures how long it lasts. The log producer and the device registration both find that server
// through environment variables, so these are set before either is started. The test then waits
// until a request is in flight, calls tearDown and checks both the time it took and what the
// server had received by then.
TEST(PBrowserProgramTeardown, StaysWithinItsBoundsWhenNoServiceAnswers)
{
    tevtest::TestUserDataDir home;
    TestHttpServer silent;
    TestHttpReply never;
    never.noAnswer = true;
    silent.setHandler([never](const tevtest::TestHttpRequest &) { return never; });
    ASSERT_TRUE(silent.start());
    const QByteArray hostPort = silent.hostPort().toUtf8();
    ScopedEnv endpoint("TEV_LOGSERVICE_ENDPOINT", "localhost:" + QByteArray::number(silent.port()));
    ScopedEnv project("TEV_LOGSERVICE_PROJECT", "proj");
    ScopedEnv id("TEV_LOGSERVICE_ACCESSKEYID", "id");
    ScopedEnv secret("TEV_LOGSERVICE_ACCESSKEYSECRET", "secret");
    ScopedEnv warehouse("TEV_SERVERS_VARLOHOSTDAILY", hostPort);
    // This value is process-wide, so the last line of the test puts "online" back for the tests
    // that follow.
    PEnvUtil::setEnv(QStringLiteral("daily"));

    // As at start-up: the device lookup in the background, then the producer.
    PDeviceProperties::startLookup();
    PKruLogger::init();
    PLogItems(PLogType::Event).add(QStringLiteral("action"), QStringLiteral("quit-test")).upload();
    PVarloCloudRegister::instance()->deviceRegister(QStringLiteral("user-1"));
    // The registration's transfer is under way.
    ASSERT_TRUE(silent.waitForRequests(1, 5000));

    const qint64 took = PBrowserProgram::tearDown(nullptr);
    EXPECT_LT(took, 5600) << "at most 5 s in all";
    EXPECT_GE(took, 2000) << "the producer had its time to flush";
    // The registration accounts for one request, so a second is needed here; the loop below tells
    // the log record from it by its path.
    EXPECT_GE(silent.requests().size(), 2) << "the record was posted before it was given up";
    bool posted = false;
    for (const tevtest::TestHttpRequest &r : silent.requests())
        posted = posted || r.path.startsWith("/logstores/");
    EXPECT_TRUE(posted);
    PEnvUtil::ENV = QStringLiteral("online");
}
