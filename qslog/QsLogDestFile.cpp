#include "QsLogDestFile.h"

#include "MyFormatter.h"
#include "PPrivateFiles.h"
#include "QsLog.h"
#include "QsLogPlog.h"

#include <plog/Logger.h>
#include <plog/RollingFileAppender.h>
#include <plog/UTF8Converter.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace QsLogging {

namespace {

// UTF-8 length of `text` without converting it.
qint64 utf8Length(const QString &text)
{
    // Adds up code units by range: "a数" gives 1 + 3 = 4 without allocating a buffer, which matters
    // because this runs for each line written.
    const QChar *chars = text.constData();
    const int size = text.size();
    qint64 length = 0;
    for (int i = 0; i < size; ++i) {
        const ushort u = chars[i].unicode();
        if (u < 0x80) {
            length += 1;
        } else if (u < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(u)) {
            length += 3;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size
                   && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            // A surrogate pair is two QChars but one four-byte character, so the extra step of i
            // skips its low half.
            length += 4;
            ++i;
        } else {
            return text.toUtf8().size(); // unpaired surrogate: count what the encoder makes of it
        }
    }
    return length;
}

// Goes straight to stderr, so a problem with the log files can be reported without a working log.
void printError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

using Appender = plog::RollingFileAppender<plog::MyFormatter, plog::UTF8Converter>;

// The process-wide plog appender and instance-0 logger of the file destination. They are only
// replaced under plog::SwapGuard, so records that other code writes meanwhile wait for the new
// ones.
struct PlogState
{
    std::unique_ptr<Appender> g_appender;
    std::unique_ptr<plog::Logger<0>> g_logger;

    void reset()
    {
        // The logger holds a plain pointer to the appender, so it has to go first.
        g_logger.reset();
        g_appender.reset();
    }
    ~PlogState()
    {
        // The guard covers the body alone, which is enough: reset() leaves both pointers null
        // before the members themselves are destroyed.
        plog::SwapGuard<0> guard;
        reset();
    }
};
PlogState plogState;

} // namespace

RotationStrategy::~RotationStrategy() = default;

SizeRotationStrategy::SizeRotationStrategy() = default;

void SizeRotationStrategy::setInitialInfo(const QFile &file)
{
    fileName = file.fileName();
    countedBytes = file.size();
}

void SizeRotationStrategy::setInitialInfo(const QString &filePath, int fileSize)
{
    fileName = filePath;
    countedBytes = fileSize;
}

// Counts the message text alone, without whatever the formatter adds around it.
void SizeRotationStrategy::includeMessageInCalculation(const QString &message)
{
    countedBytes += utf8Length(message);
}

bool SizeRotationStrategy::shouldRotate()
{
    return countedBytes >= maximumSizeInBytes;
}

QString SizeRotationStrategy::backupName(int number) const
{
    return fileName + QLatin1Char('.') + QString::number(number);
}

void SizeRotationStrategy::rotate()
{
    if (backupCount == 0) {
        if (!removeFileAtPath(fileName))
            printError(QStringLiteral("QsLog: backup delete failed ") + fileName);
        return;
    }

    // The search stops at the first gap, since a free number can take the backup below it and
    // later ones need not move. The cap at backupCount - 1 keeps the shift from creating a number
    // beyond backupCount.
    int highest = 0;
    for (int i = 1; i <= backupCount; ++i) {
        if (!fileExistsAtPath(backupName(i)))
            break;
        highest = qMin(i, backupCount - 1);
    }
    // Runs from the highest number down; going upwards would overwrite a backup that has not moved
    // yet.
    for (int i = highest; i >= 1; --i) {
        const QString from = backupName(i);
        const QString to = backupName(i + 1);
        // QFile::rename() refuses to replace an existing file, so the target has to be cleared
        // beforehand.
        removeFileAtPath(to);
        if (!renameFileFromTo(from, to))
            printError(QStringLiteral("QsLog: could not rename backup ") + from
                       + QStringLiteral(" to ") + to);
    }

    const QString first = backupName(1);
    // name.1 is still here when backupCount is 1, because highest is then 0 and the loop above
    // does not run.
    if (fileExistsAtPath(first))
        removeFileAtPath(first);
    if (!renameFileFromTo(fileName, first))
        printError(QStringLiteral("QsLog: could not rename log ") + fileName
                   + QStringLiteral(" to ") + first);
}

QIODevice::OpenMode SizeRotationStrategy::recommendedOpenModeFlag()
{
    return QIODevice::Append;
}

void SizeRotationStrategy::setMaximumSizeInBytes(qint64 size)
{
    maximumSizeInBytes = size;
}

void SizeRotationStrategy::setBackupCount(int backups)
{
    backupCount = qMin(backups, MaxBackupCount);
}

// The disk is reached through this and the next two virtual methods, so a subclass can replace the
// file operations and keep the numbering logic.
bool SizeRotationStrategy::removeFileAtPath(const QString &path)
{
    return QFile::remove(path);
}

bool SizeRotationStrategy::fileExistsAtPath(const QString &path)
{
    return QFile::exists(path);
}

bool SizeRotationStrategy::renameFileFromTo(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

// The strategy must not be null: init() dereferences it before the constructor returns.
FileDestination::FileDestination(const QString &filePath, RotationStrategyPtr strategy)
    : basePath(filePath), rotationStrategy(std::move(strategy))
{
    const int underscore = basePath.lastIndexOf(QLatin1Char('_'));
    fileTitle = underscore < 0 ? basePath : basePath.mid(underscore + 1);
    // Decided once from the title: "<folder>/Tev_Varlo" gives "Varlo" and turns archiving on,
    // "<folder>/Tev_Browser" leaves it off.
    archiveOnRotate = fileTitle.contains(QLatin1String("Varlo"));
    init();
}

// The plog logger and appender stay: other code may still write records to them.
FileDestination::~FileDestination() = default;

// Qt builds this path from the organization and application names, so they have to be set before
// the first FileDestination is created.
QString FileDestination::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void FileDestination::init()
{
    plog::SwapGuard<0> guard;
    initPlog();
}

void FileDestination::deinit()
{
    plog::SwapGuard<0> guard;
    plogState.reset();
}

// Runs under plog::SwapGuard.
void FileDestination::initPlog()
{
    const QString logPath = dataFolder() + QLatin1Char('/') + fileTitle + QLatin1String(".log");
    // The appender does not create folders; without this the first run's log would be lost.
    PPrivateFiles::makeFolder(QFileInfo(logPath).absolutePath());

    plogState.reset();
    plogState.g_appender.reset(new Appender(logPath.toLocal8Bit().constData(), 0, 0));
    plogState.g_logger.reset(new plog::Logger<0>(plog::verbose));
    plogState.g_logger->addAppender(plogState.g_appender.get());

    file.setFileName(logPath);
    rotationStrategy->setInitialInfo(file);
}

void FileDestination::write(const QString &message, Level level)
{
    const plog::Severity severity = toPlogSeverity(level);
    // Asking first saves building a record that plog would drop.
    if (plog::detail::mayWrite<0>(severity)) {
        plog::Record record(severity);
        record << message;
        plog::writeRecord<0>(record);
    }
    rotationStrategy->includeMessageInCalculation(message);
    if (rotationStrategy->shouldRotate())
        rotate();
}

void FileDestination::rotate()
{
    {
        plog::SwapGuard<0> guard;
        // Destroying the appender closes the live log; Windows would refuse to rename it while it
        // is open.
        plogState.reset();
        const QString rotatedName = basePath
            + QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd-hhmmsszzz"))
            + QLatin1String(".log");
        // On success QFile takes over the new name, so initPlog() has to point `file` back at the
        // live log.
        file.rename(rotatedName); // on failure logging goes on in the same file
        initPlog();
    }
    // The queued call reaches this object's thread, where the half-second timer is then started;
    // both need that thread's event loop. With `this` as context, neither runs once the object is
    // destroyed.
    if (archiveOnRotate) {
        // Archiving logs, so it runs later on this object's thread, outside the Logger's lock.
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(500, this, [this] { quibUpload(); }); },
            Qt::QueuedConnection);
    }
}

bool FileDestination::isValid()
{
    return true;
}

QString FileDestination::type() const
{
    return QStringLiteral("file");
}

void FileDestination::quibUpload()
{
    // The list is taken before the loop, so archives created on the way are not visited again.
    // Archives left from earlier runs match too and are announced once more. A live log such as
    // "Varlo.log" lacks the "Tev_" prefix and stays out.
    const QFileInfoList entries
        = QDir(dataFolder())
              .entryInfoList({ QStringLiteral("Tev_*.log"), QStringLiteral("Tev_*.7z") },
                             QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (int i = 0; i < entries.size(); ++i) {
        const QFileInfo &entry = entries.at(i);
        // Both times are read before compressFile(), which deletes the log when it succeeds.
        const uint lastRead = static_cast<uint>(entry.lastRead().toSecsSinceEpoch());
        const uint lastModified = static_cast<uint>(entry.lastModified().toSecsSinceEpoch());
        const QString name = compressFile(entry.fileName());
        // The last argument is true for the final entry, telling the receiver that the batch is
        // complete; an empty folder emits nothing.
        emit logRotated(name, lastRead, lastModified, i == entries.size() - 1);
    }
}

QString FileDestination::compressFile(QString fileName)
{
    const QString suffix = QStringLiteral(".log");
    // Names without ".log", such as existing .7z archives, come back unchanged.
    if (!fileName.endsWith(suffix))
        return fileName;
    const QString archiveName
        = fileName.left(fileName.size() - suffix.size()) + QStringLiteral(".7z");
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/7z.exe");
    const QStringList arguments{ QStringLiteral("a"), archiveName, fileName };
    if (Logger::instance().loggingLevel() <= Error) {
        const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        Logger::Helper(Error).debugStream()
            << "compress log command: " << command.toUtf8().constData();
    }

    const QDir folder(dataFolder());
    QProcess archiver;
    // The arguments are bare file names, so the archiver has to run inside the data folder to find
    // them.
    archiver.setWorkingDirectory(folder.absolutePath());
    archiver.start(program, arguments);
    // Blocks the calling thread for up to 30 seconds.
    archiver.waitForFinished(30000);

    if (!folder.exists(archiveName))
        return fileName;
    // If the log cannot be deleted, the archive is dropped again, so that one log does not remain
    // in both forms.
    if (!QFile::remove(folder.filePath(fileName))) {
        QFile::remove(folder.filePath(archiveName));
        return fileName;
    }
    return archiveName;
}

} // namespace QsLogging
