// The child program as the engine starts it, and as someone might start it by hand.

#include "wire/BridgeWire.h"
#include "wire/ProcessSwitches.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No warehouse server: a renderer's lookup ends at once.
    environment.insert(QStringLiteral("TEV_SERVERS_VARLOHOSTONLINE"), QString());
    return environment;
}

class ChildRun
{
public:
    ChildRun(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_child.setProcessEnvironment(environment);
        m_child.setStandardInputFile(QProcess::nullDevice());
        m_child.start(QStringLiteral(TEV_CHROME_PROCESS), arguments);
    }
    QProcess &process() { return m_child; }
    int exitCode()
    {
        EXPECT_TRUE(m_child.waitForFinished(30000)) << m_child.errorString().toStdString();
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit);
        return m_child.exitCode();
    }

private:
    QProcess m_child;
};

TEST(ChildProcessEntry, WithoutAnEngineSwitchItEndsAtOnceWithZero)
{
    EXPECT_EQ(ChildRun({}, childEnvironment()).exitCode(), 0);
    EXPECT_EQ(ChildRun({QStringLiteral("--some-switch")}, childEnvironment()).exitCode(), 0);

    // Options of the application object are taken by it: without a display only its platform
    // option lets the program start at all.
    QProcessEnvironment noDisplay = childEnvironment();
    noDisplay.remove(QStringLiteral("DISPLAY"));
    noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
    noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    EXPECT_EQ(
        ChildRun({QStringLiteral("-platform"), QStringLiteral("offscreen")}, noDisplay).exitCode(),
        0);
}

TEST(ChildProcessEntry, ReturnsTheEngineRunsOwnExitCode)
{
    // A child-process type this engine does not run ends with the engine's failure code.
    EXPECT_EQ(ChildRun({QStringLiteral("--type=gpu-process")}, childEnvironment()).exitCode(), 1);

    // A renderer whose browser process hangs up after it connected ends normally.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath(QStringLiteral("channel"))));
    ChildRun renderer(tevcef::ProcessSwitches::rendererArguments(server.fullServerName()),
                      childEnvironment());
    ASSERT_TRUE(server.waitForNewConnection(20000));
    QLocalSocket *connection = server.nextPendingConnection();
    ASSERT_TRUE(connection);
    // Given its start information, the renderer registers its extensions and reports them
    // before the channel closes.
    connection->write(tevcef::wire::encodeMessage(tevcef::wire::FrameType::StartInfo, 0,
                                                  QString(), nullptr));
    connection->waitForReadyRead(20000);
    EXPECT_GT(connection->bytesAvailable(), 0);
    connection->disconnectFromServer();
    EXPECT_EQ(renderer.exitCode(), 0);
}

} // namespace
