// Prints the machine-dependent engine settings as this process works them out.
#include "CCefSetting.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TEV"));
    app.setOrganizationName(QStringLiteral("mendra"));

    CCefSetting::initializeInstance();
    CCefSetting::initializeInstance();

    QTextStream out(stdout);
    out << "locale=" << QString::fromStdString(CCefSetting::locale.ToString()) << '\n'
        << "cache=" << QString::fromStdString(CCefSetting::cache_directory_path.ToString()) << '\n'
        << "user_agent=" << QString::fromStdString(CCefSetting::user_agent.ToString()) << '\n';
    return 0;
}
