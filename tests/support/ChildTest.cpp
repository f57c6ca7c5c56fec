/*
 * Starts the test program again as a child limited to one test, waits for it within a time limit,
 * and reduces its merged output to the tagged lines or to one failure line.
 */
#include "ChildTest.h"

#include <QCoreApplication>
#include <QProcess>

namespace tevtest {

QStringList runChildTest(const ChildTest &test)
{
    QStringList command = test.wrapper;
    command << QCoreApplication::applicationFilePath()
            << QStringLiteral("--gtest_also_run_disabled_tests")
            << QStringLiteral("--gtest_filter=") + test.filter;
    // The bus launcher goes in front of the wrapper, so { "xvfb-run", "-a" } becomes
    // dbus-run-session -- xvfb-run -a and the program, and the wrapper is on the private bus too.
    if (test.privateBus)
        command = QStringList{ QStringLiteral("dbus-run-session"), QStringLiteral("--") } + command;
    QProcess child;
    child.setProcessEnvironment(test.environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(test.timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return { QStringLiteral("child failed: timeout") };
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return { QStringLiteral("child failed: ") + output.right(2000) };
    QStringList lines;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(test.tag))
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace tevtest
