#include "PVideoFileRepair.h"

#include "PExternalTool.h"
#include "PInstallSettings.h"
#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const char kRecoveredStream[] = "/recovered.h264";

QString commandText(const QString &program, const QStringList &arguments)
{
    return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

// Replaces `target` by `source` in one step: `target` is either the old file or the new one.
bool replaceFile(const QString &source, const QString &target)
{
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData())
        == 0;
}
} // namespace

PVideoFileRepair::Tools PVideoFileRepair::installedTools()
{
    Tools tools;
    const QString programFolder = PExternalTool::programFolder();
    tools.recoverTool = PExternalTool::fromSetting(
        PInstallKeys::RecoverMp4Tool, QString::fromLatin1(recoverToolName()), { programFolder });
    const QString toolFolder
        = tools.recoverTool.isEmpty() ? programFolder : QFileInfo(tools.recoverTool).absolutePath();
    tools.headerFolder = toolFolder + QStringLiteral("/videohdr");
    tools.converter = PExternalTool::fromSetting(PInstallKeys::FfmpegProgram,
                                                 QStringLiteral("ffmpeg"), { programFolder });
    tools.converterWorkingDir = programFolder;
    return tools;
}

PVideoFileRepair::PVideoFileRepair(const Tools &tools) : m_tools(tools) { }

QString PVideoFileRepair::modelOf(const QString &fileName)
{
    if (fileName.size() == 47 || fileName.size() == 48)
        return fileName.mid(39, 4);
    return QString();
}

void PVideoFileRepair::copyRepairTools(const QString &model, const QString &workFolder) const
{
    QString hdrPath
        = m_tools.headerFolder + QStringLiteral("/video") + model + QStringLiteral(".hdr");
    if (!QFileInfo(hdrPath).isFile())
        hdrPath = m_tools.headerFolder + QStringLiteral("/video.hdr");
    QLOG_ERROR() << "hdrPath: " << hdrPath;
    QLOG_ERROR() << "recoverPath: " << m_tools.recoverTool;

    if (!m_tools.recoverTool.isEmpty())
        QFile::copy(m_tools.recoverTool,
                    workFolder + QLatin1Char('/') + QString::fromLatin1(recoverToolName()));
    QFile::copy(hdrPath, workFolder + QStringLiteral("/video.hdr"));
}

bool PVideoFileRepair::runTool(const QString &program, const QStringList &arguments,
                               const QString &workingDir, int *exitCode) const
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(m_tools.timeoutMs))
        return false;
    if (!process.waitForFinished(m_tools.timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return false;
    *exitCode = process.exitCode();
    return true;
}

bool PVideoFileRepair::repair(const QString &mp4File, const QString &fileFixed)
{
    const QFileInfo source(mp4File);
    if (!QDir::isAbsolutePath(mp4File) || !QDir::isAbsolutePath(fileFixed) || !source.isFile()) {
        QLOG_ERROR() << "file not exist " << mp4File;
        return false;
    }
    QLOG_ERROR() << "app path: " << PExternalTool::programFolder();

    const QString fileName = source.fileName();
    const QString model = modelOf(fileName);
    // Short enough that the folder name stays within the file system's limit.
    QString stem = QString(fileName).remove(QStringLiteral(".mp4")).trimmed().left(64);
    if (stem.isEmpty())
        stem = QStringLiteral("video");
    // A folder of our own, so nothing that existed before is ever removed with it.
    QTemporaryDir work(QFileInfo(fileFixed).absolutePath() + QLatin1Char('/') + stem
                       + QStringLiteral(".repair-XXXXXX"));
    if (!work.isValid()) {
        QLOG_ERROR() << "repair file not exists";
        return false;
    }
    const QString workFolder = work.path();
    copyRepairTools(model, workFolder);

    const QString recoverCopy
        = workFolder + QLatin1Char('/') + QString::fromLatin1(recoverToolName());
    const QString stream = workFolder + QLatin1String(kRecoveredStream);
    const QStringList recoverArgs{ mp4File, stream };
    QLOG_ERROR() << "cvtFormatCmd " << commandText(recoverCopy, recoverArgs);
    int exitCode = -1;
    const bool recovered = !m_tools.recoverTool.isEmpty()
        && runTool(recoverCopy, recoverArgs, workFolder, &exitCode);

    const QString output = workFolder + QLatin1Char('/') + fileName;
    bool converted = false;
    if (recovered && !m_tools.converter.isEmpty()) {
        const QStringList convertArgs{ QStringLiteral("-r"),
                                       QStringLiteral("10"),
                                       QStringLiteral("-i"),
                                       stream,
                                       QStringLiteral("-c:v"),
                                       QStringLiteral("copy"),
                                       output };
        QLOG_ERROR() << "repairCmd " << commandText(m_tools.converter, convertArgs);
        converted = runTool(m_tools.converter, convertArgs, m_tools.converterWorkingDir, &exitCode)
            && exitCode == 0;
    }

    const QFileInfo result(output);
    if (!converted || !result.isFile() || result.size() == 0) {
        QLOG_ERROR() << "repair file not exists";
        return false;
    }
    if (!replaceFile(output, fileFixed)) {
        QLOG_INFO() << "repair file rename fail";
        return false;
    }
    QLOG_INFO() << "repair file rename success";
    return true;
}
