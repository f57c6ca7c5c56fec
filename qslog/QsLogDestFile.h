#pragma once

#include "QsLogDest.h"

#include <QFile>
#include <QIODevice>
#include <QSharedPointer>
#include <QString>

namespace QsLogging {

// Counts what is written to a log file and decides when it is full.
class RotationStrategy
{
public:
    virtual ~RotationStrategy();

    virtual void setInitialInfo(const QFile &file) = 0;
    virtual void includeMessageInCalculation(const QString &message) = 0;
    virtual bool shouldRotate() = 0;
    virtual void rotate() = 0;
    virtual QIODevice::OpenMode recommendedOpenModeFlag() = 0;
};

// Never full.
class NullRotationStrategy : public RotationStrategy
{
public:
    void setInitialInfo(const QFile &) override { }
    void includeMessageInCalculation(const QString &) override { }
    bool shouldRotate() override { return false; }
    void rotate() override { }
    QIODevice::OpenMode recommendedOpenModeFlag() override { return QIODevice::Truncate; }
};

// Full once the counted UTF-8 bytes reach the maximum size; rotate() keeps numbered backups
// (name.1 newest .. name.N oldest).
class SizeRotationStrategy : public RotationStrategy
{
public:
    static constexpr int MaxBackupCount = 30;

    SizeRotationStrategy();

    // Measures `file` from its size on disk now (0 when it does not exist).
    void setInitialInfo(const QFile &file) override;
    void setInitialInfo(const QString &filePath, int fileSize);
    void includeMessageInCalculation(const QString &message) override;
    bool shouldRotate() override;
    void rotate() override;
    QIODevice::OpenMode recommendedOpenModeFlag() override;

    void setMaximumSizeInBytes(qint64 size);
    // At most MaxBackupCount.
    void setBackupCount(int backups);

protected:
    virtual bool removeFileAtPath(const QString &path);
    virtual bool fileExistsAtPath(const QString &path);
    virtual bool renameFileFromTo(const QString &from, const QString &to);

private:
    QString backupName(int number) const;

    QString fileName;
    qint64 countedBytes = 0;
    qint64 maximumSizeInBytes = 0;
    int backupCount = 0;
};
typedef QSharedPointer<RotationStrategy> RotationStrategyPtr;

// The program's log file. `filePath` ends in a title after its last "_" ("<folder>/Tev_Browser"
// gives "Browser"); the live log is that title with ".log" in the data folder, and when the
// strategy finds it full it is renamed to `filePath` + "_yyyy-MM-dd-hhmmsszzz.log" and a new one
// begins. Lines go through the process-wide plog logger and appender that this destination
// creates; other code's plog records land in the same file. Only one may exist at a time.
class FileDestination : public Destination
{
public:
    FileDestination(const QString &filePath, RotationStrategyPtr rotationStrategy);
    ~FileDestination() override;

    void write(const QString &message, Level level) override;
    void rotate() override;
    bool isValid() override;
    QString type() const override;

    // Creates the plog appender and logger for the live log and primes the strategy.
    void init();
    // Destroys the plog logger and appender.
    void deinit();
    // Archives `fileName` (in the data folder) with the archiver beside the program; the
    // archive's name on success, else `fileName`.
    QString compressFile(QString fileName);
    // Archives every old log of the data folder and announces each with logRotated.
    void quibUpload();

    // The live log's path.
    QString liveLogPath() const { return file.fileName(); }
    static QString dataFolder();

private:
    void initPlog();

    QString basePath;
    QString fileTitle;
    QFile file;
    bool archiveOnRotate = false;
    RotationStrategyPtr rotationStrategy;
};

} // namespace QsLogging
