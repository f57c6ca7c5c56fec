#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <vector>

namespace benchtree {

// The environment of a program run under test: its own home, data, configuration and cache
// folders below home, no installation settings, and the home page's host.
inline QProcessEnvironment isolatedEnvironment(const QString &home, const QString &homeHost)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("TEV_SETTINGS_FILE", home + "/no-install.ini");
    env.insert("TEV_HOSTS_HOMEPAGE", homeHost);
    return env;
}

// Ends a program run: asked to terminate, killed when it does not in time.
inline void stopProgram(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace benchtree
