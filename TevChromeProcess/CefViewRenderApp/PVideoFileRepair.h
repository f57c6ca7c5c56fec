#pragma once

#include <QString>
#include <QStringList>

// Repair of a damaged MP4 recording by two outside programs: the recovery tool extracts the raw
// H.264 stream with the help of a reference header chosen by the camera model in the file name,
// and the converter wraps that stream into a new MP4 file, which then replaces the target.
class PVideoFileRepair
{
public:
    struct Tools
    {
        QString recoverTool; // absolute path of the recovery tool; empty when not installed
        QString headerFolder; // folder of the reference headers ("video<model>.hdr", "video.hdr")
        QString converter; // absolute path of the converter; empty when not installed
        QString converterWorkingDir;
        int timeoutMs = 30000; // per tool run; a tool still running then is killed
    };

    // The tools as the installation settings name them (defaults: "recover_mp4.exe" with its
    // "videohdr" folder in the program folder, "ffmpeg" from the program folder or PATH).
    static Tools installedTools();

    explicit PVideoFileRepair(const Tools &tools);

    // Repairs `mp4File` and puts the result in place of `fileFixed` with an atomic rename. Both
    // paths must be absolute and `mp4File` an existing regular file. The work happens in a fresh
    // folder beside `fileFixed` that is removed afterwards; the original files are untouched
    // unless the repaired file replaces `fileFixed`.
    bool repair(const QString &mp4File, const QString &fileFixed);

    // Copies the recovery tool and the reference header for `model` (or the general header when
    // there is none for it) into `workFolder`; existing files there are kept.
    void copyRepairTools(const QString &model, const QString &workFolder) const;

    // The four-character camera model inside a recording's file name, empty when the name does
    // not have one of the two lengths that carry it.
    static QString modelOf(const QString &fileName);

    static const char *recoverToolName() { return "recover_mp4.exe"; }

private:
    bool runTool(const QString &program, const QStringList &arguments, const QString &workingDir,
                 int *exitCode) const;

    Tools m_tools;
};
