#pragma once

#include <QProcessEnvironment>
#include <QString>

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

} // namespace benchtree
