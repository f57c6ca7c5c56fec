/*
 * Holds the start-up steps as separate functions that share no variables here, but are tied
 * together by process-wide state: the application names, the environment and the logger. The data
 * folder, and with it the settings file and the log, is derived from the names, so these must be
 * set before any step that uses a path. The private folders are made before the log is opened in
 * them, and the environment is filled before the companion starts and inherits it. Two slow
 * library loads run on detached threads and report through futures.
 */
#include "PStartup.h"

#include "PEnvUtil.h"
#include "PInstallSettings.h"
#include "PInstallSites.h"
#include "PPrivateFiles.h"
#include "PSettingsFile.h"
#include "PUtil.h"
#include "PYomaHelper.h"
#include "QsLog.h"
#include "QsLogDest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTranslator>

#include <memory>
#include <thread>

namespace PStartup {

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));
    QCoreApplication::setOrganizationName(QStringLiteral("mendra"));
    QCoreApplication::setOrganizationDomain(
        PInstallSettings::value(QString::fromLatin1(PInstallKeys::OrganizationDomain)));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
}

void substituteFonts()
{
    const QString formFont = QStringLiteral("微软雅黑");
    // QFontDatabase needs the application object, so this runs after QApplication is constructed.
    // An installed font is left alone.
    if (!QFontDatabase().hasFamily(formFont))
        QFont::insertSubstitution(formFont, QStringLiteral("WenQuanYi Micro Hei"));
}

std::shared_future<bool> connectSessionBusAhead()
{
    // The thread holds its own reference to the promise, which therefore outlives this function.
    // Dropping a promise's future does not block, unlike one from std::async, so a caller may
    // ignore the result.
    auto reached = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> result = reached->get_future().share();
    // Detached: a bus that never answers holds this thread, not the program's end.
    std::thread([reached] { reached->set_value(QDBusConnection::sessionBus().isConnected()); })
        .detach();
    return result;
}

std::shared_future<void> loadImageFormatsAhead()
{
    auto loaded = std::make_shared<std::promise<void>>();
    std::shared_future<void> result = loaded->get_future().share();
    std::thread([loaded] {
        // No plugin claims "png": asking for a reader of it loads and asks each one.
        QBuffer empty;
        // The buffer stays empty because only the search for a reader matters; the answer of
        // canRead() is discarded.
        empty.open(QIODevice::ReadOnly);
        QImageReader(&empty, "png").canRead();
        // Set last, so a ready future means the plugins have already been asked.
        loaded->set_value();
    }).detach();
    return result;
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation);
}

QString settingsFilePath()
{
    return dataFolder() + QStringLiteral("/TevConfig.ini");
}

QString settingsValue(const QString &key)
{
    return PSettingsFile::value(settingsFilePath(), key).toString();
}

void makePrivateFolders()
{
    const QString folders[]
        = { dataFolder(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation) };
    // For a data folder ending in mendra/TEV the parent mendra is handled first, then TEV. Without
    // an organisation name the parent would be the user's general data or cache folder, shared
    // with other programs, so it is left untouched.
    for (const QString &folder : folders) {
        // The organisation's folder too: earlier versions made it 0755 on the way.
        if (!QCoreApplication::organizationName().isEmpty())
            PPrivateFiles::makeFolder(QFileInfo(folder).path());
        PPrivateFiles::makeFolder(folder);
    }
}

void removeOldRendererLogs(const QString &folder)
{
    const QDir dir(folder);
    // The list is complete before the first removal, and holds bare names, hence the folder put in
    // front of each below.
    const QStringList names = dir.entryList({ QStringLiteral("BrowserRender_*.log") },
                                            QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                            QDir::NoSort);
    for (const QString &name : names)
        QFile::remove(folder + QLatin1Char('/') + name);
}

QsLogging::Level logLevelSetting()
{
    // The comparison is exact: "trace", a missing key or an unreadable file all give Error.
    return settingsValue(QStringLiteral("/Main/LogLevel")) == QLatin1String("TRACE")
        ? QsLogging::Trace
        : QsLogging::Error;
}

void setUpLogging()
{
    QsLogging::Logger &logger = QsLogging::Logger::instance();
    // Set before the destinations are added, so the first lines that reach them are already
    // filtered by the configured level.
    logger.setLoggingLevel(logLevelSetting());
    // 3145728 bytes is 3 MiB; with 30 old logs beside the current one, the logs take roughly 93
    // MiB at most.
    const QsLogging::DestinationPtr file = QsLogging::DestinationFactory::MakeFileDestination(
        dataFolder() + QStringLiteral("/Tev_Browser"), QsLogging::RotateBySize,
        QsLogging::MaxSizeBytes(3145728), QsLogging::MaxOldLogCount(30));
    const QsLogging::DestinationPtr console
        = QsLogging::DestinationFactory::MakeDebugOutputDestination();
    logger.addDestination(file);
    // Settings files that could not be read before the log existed are on standard error
    // already: their lines go into the file only.
    PSettingsFile::startLogging();
    logger.addDestination(console);
    // A connection by SIGNAL and SLOT text is matched at run time: changing either signature still
    // compiles, but rotation would no longer reach the logger.
    QObject::connect(file.data(), SIGNAL(logRotated(QString, uint, uint, bool)), &logger,
                     SLOT(onLogRotated(QString, uint, uint, bool)));
}

bool loadTranslation(QTranslator &translator, const QString &localeName)
{
    // For "zh_CN" this asks for TevBrowser_zh_CN.qm; QTranslator also tries shorter names cut at
    // "_" and ".", such as TevBrowser_zh. The caller installs the translator and must keep it
    // alive while it is in use.
    return translator.load(QStringLiteral(":/language/i18n/TevBrowser_") + localeName
                           + QStringLiteral(".qm"));
}

void setChildEnvironment()
{
    PUtil *util = PUtil::instance();
    const QString version = QString::fromLatin1(kApplicationVersion);
    // A value inherited from whoever started the program wins for this variable, YOMA and
    // YOMA_URL; BROWSER_VERSION below is overwritten regardless.
    if (util->getEnv(QStringLiteral("TEV_VERSION")).isEmpty())
        util->putEnv(QStringLiteral("TEV_VERSION"), version);
    if (util->getEnv(QStringLiteral("YOMA")).isEmpty()) {
        const QString yoma = PYomaHelper::instance()->getYoma();
        util->putEnv(QStringLiteral("YOMA"), yoma);
        qDebug() << "yoma:" << yoma;
    }
    if (util->getEnv(QStringLiteral("YOMA_URL")).isEmpty())
        util->putEnv(QStringLiteral("YOMA_URL"), PYomaHelper::instance()->getYomaUrlEncoding());
    util->putEnv(QStringLiteral("BROWSER_VERSION"), version);
}

QString chooseServerEnvironment()
{
    QString env = PUtil::instance()->getEnv(QStringLiteral("VARLO_ENV"));
    if (env.isEmpty()) {
        // The settings file is read only when the variable gives nothing. If both are empty, the
        // empty text is still handed to setEnv.
        env = settingsValue(QStringLiteral("/Main/env"));
        qDebug() << "current env" << env;
    }
    PEnvUtil::setEnv(env);
    return env;
}

bool keepLocaleCodec()
{
    const QTextCodec *codec = QTextCodec::codecForLocale();
    // 106 is the registered number of UTF-8, which spares comparing spellings of the codec's name.
    // Without a codec the result is false.
    const bool utf8 = codec && codec->mibEnum() == 106;
    QLOG_TRACE() << "locale codec kept: " << (codec ? codec->name() : QByteArray("none"));
    return utf8;
}

void startCompanion()
{
    // A program that is not there would fail to start anyway; not trying spares the fork of this
    // whole process, which takes milliseconds of the start-up.
    const QString program = PInstallSites::companionProgram();
    const QFileInfo file(program);
    // isFile() is needed as well because a folder can also count as executable. An empty path
    // fails here too.
    if (!file.isFile() || !file.isExecutable())
        return;
    QProcess::startDetached(program, QStringList());
}

} // namespace PStartup
