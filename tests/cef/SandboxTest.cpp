// Pages run in Chromium's sandbox whenever the user is not root, even with no_sandbox set (as the
// program sets it): run as root, the probe is started as the unprivileged user "nobody".

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Must stay equal to the ids given to setpriv below, or the probe could not use the directories
// handed over to it.
constexpr uid_t Nobody = 65534;

TEST(Sandbox, PageRenderersOfAnUnprivilegedUserRunUnderSeccomp)
{
    const bool root = geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to leave root with";
    // QTemporaryDir makes a directory only its owner can enter, so as root it has to change owner
    // before the probe starts.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt WebEngine turns its sandbox off when this variable is set, so one inherited from the
    // caller would spoil the result.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    if (root) {
        // The display's key, if it has one, readable by the other user.
        QStringList owned{ home.path(), home.path() + QStringLiteral("/run") };
        const QString key = home.path() + QStringLiteral("/Xauthority");
        // If the copy fails, the environment keeps the original path.
        if (env.contains(QStringLiteral("XAUTHORITY"))
            && QFile::copy(env.value(QStringLiteral("XAUTHORITY")), key)) {
            env.insert(QStringLiteral("XAUTHORITY"), key);
            owned << key;
        }
        for (const QString &path : owned)
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0) << "chown";
    }
    QProcess probe;
    probe.setProcessEnvironment(env);
    // The engine may log to stderr; keeping it apart leaves the report at the start of stdout.
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    if (root)
        probe.start(setpriv, { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral(SANDBOX_PROBE_PATH) });
    else
        probe.start(QStringLiteral(SANDBOX_PROBE_PATH), QStringList());
    // Longer than the 30 seconds the probe itself waits for its page, so a page that does not load
    // shows up as exit code 3 and not as a timeout here.
    ASSERT_TRUE(probe.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
    ASSERT_EQ(probe.exitCode(), 0) << err.right(2000).toStdString();
    ASSERT_TRUE(out.startsWith("renderers=")) << out.toStdString();
    // Finding no renderer would prove nothing about the sandbox, so it counts as a failure.
    EXPECT_FALSE(out.startsWith("renderers=0")) << out.toStdString();
    // "renderers=2 seccomp=2,2" gives the list "2", "2". In /proc status files 2 means that a
    // seccomp filter is active, 0 that there is none.
    const QStringList modes = out.section("seccomp=", 1).split(',');
    for (const QString &mode : modes)
        EXPECT_EQ(mode, "2") << out.toStdString();
}

} // namespace
