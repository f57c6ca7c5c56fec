#pragma once

// Downloads of the engine's profile, reported to the download handler of the browser whose view
// asked for them.

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class QQuickWebEngineProfile;

namespace tevcef {
namespace internal {

class DownloadItemImpl;

class DownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(QQuickWebEngineProfile *profile);
    void cancelAll();
    // A folder for downloads whose destination is not known yet.
    QString stagingFolder();

public Q_SLOTS:
    void onDownloadRequested(QObject *download);
    void onProgress();
    void onState();

private:
    std::unique_ptr<QTemporaryDir> m_staging;
};

} // namespace internal
} // namespace tevcef
