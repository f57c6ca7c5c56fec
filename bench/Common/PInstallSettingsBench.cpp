#include "PInstallSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Cost of one settings lookup: the file is read on every call, so values can change without a
// restart and tests can swap files.
static void BM_InstallSettingFromFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("install.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("[LogService]\nEndpoint=http://log.example.test\n");
    f.close();
    qputenv("TEV_SETTINGS_FILE", QFile::encodeName(path));
    for (auto _ : state)
        benchmark::DoNotOptimize(PInstallSettings::value(PInstallKeys::LogEndpoint));
}
BENCHMARK(BM_InstallSettingFromFile);

static void BM_InstallSettingFromEnvironment(benchmark::State &state)
{
    qputenv("TEV_LOGSERVICE_PROJECT", "tev");
    for (auto _ : state)
        benchmark::DoNotOptimize(PInstallSettings::value(PInstallKeys::LogProject));
}
BENCHMARK(BM_InstallSettingFromEnvironment);
