#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tevtest {

// One test of the running test program, run again in a child process of its own.
struct ChildTest
{
    QString filter; // --gtest_filter; disabled tests are run too
    QString tag; // the child's output lines that are kept start with it
    QStringList wrapper; // a command the program runs under, e.g. { "xvfb-run", "-a" }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool privateBus = false; // on a session bus of its own (dbus-run-session)
    int timeoutMs = 120000;
};

// The lines the child wrote that start with the tag, trimmed; or one line "child failed: ..."
// when it did not end in time or did not pass.
QStringList runChildTest(const ChildTest &test);

} // namespace tevtest
