// Prints the machine-dependent engine settings as this process works them out.
#include "CCefSetting.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both names must be set before the settings are initialized, because the cache path contains
    // them.
    app.setApplicationName(QStringLiteral("TEV"));
    app.setOrganizationName(QStringLiteral("mendra"));

    // Called twice so that the printed values are those left after a repeated initialization.
    CCefSetting::initializeInstance();
    CCefSetting::initializeInstance();

    QTextStream out(stdout);
    out << "locale=" << CCefSetting::locale.toQString() << '\n'
        << "cache=" << CCefSetting::cache_directory_path.toQString() << '\n'
        << "user_agent=" << CCefSetting::user_agent.toQString() << '\n';
    return 0;
}
