/*
 * Follows the downloads of a QtWebEngine profile and reports them through the CEF download handler
 * interface. A request is shown to the handler of the browser whose view asked for it and, unless
 * refused, accepted at once into a staging folder, because the handler's path may come much later.
 * Two events then meet in finishIfReady: the answer, which sets the final path, and the end of the
 * transfer; the later one moves the file and reports completion. Live items are kept in one list,
 * which links Qt's signals back to their item, and leave it once completed or cancelled.
 */
#include "downloads.h"

#include "engine_internal.h"
#include "include/cef_download_handler.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QStandardPaths>

#include <atomic>

namespace tevcef {
namespace internal {

namespace {

// QML download states.
enum DownloadState { Requested = 0, InProgress = 1, Completed = 2, Cancelled = 3, Interrupted = 4 };

// Holds a reference to each live download, so an item lives on even when the handler keeps none;
// forget() takes it out. There is no lock, so the list has to be used from one thread.
std::vector<CefRefPtr<DownloadItemImpl>> &liveDownloads()
{
    static std::vector<CefRefPtr<DownloadItemImpl>> list;
    return list;
}

QString defaultDownloadFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

// Adapts Qt's download object to CefDownloadItem and steers its life. An item ends either complete
// or cancelled, never both: the methods that set one of the flags first return if either is set,
// and forget() follows.
class DownloadItemImpl : public CefDownloadItem
{
public:
    // The details are read by property name, since the object's type is private to QtWebEngine,
    // and copied because the getters must still answer after forget() has let the object go.
    DownloadItemImpl(QObject *item, CefRefPtr<BrowserImpl> browser)
        : m_item(item), m_browser(browser)
    {
        m_id = item->property("id").toUInt();
        m_url = item->property("url").toUrl().toString();
        m_suggested = item->property("suggestedFileName").toString();
        m_mime = item->property("mimeType").toString();
        m_total = item->property("totalBytes").toLongLong();
        m_started = QDateTime::currentMSecsSinceEpoch();
    }

    bool IsValid() override { return true; }
    bool IsInProgress() override { return !m_complete && !m_canceled; }
    bool IsComplete() override { return m_complete; }
    bool IsCanceled() override { return m_canceled; }
    int64_t GetCurrentSpeed() override
    {
        // An average since the request, not the momentary rate: 500000 bytes after 2000 ms give
        // 250000 bytes per second. The test for zero elapsed time guards the division.
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_started;
        return elapsed > 0 ? m_received * 1000 / elapsed : 0;
    }
    int GetPercentComplete() override
    {
        if (m_complete)
            return 100;
        // 150 of 600 bytes give 25; a total of zero or less counts as unknown and gives -1. A
        // finished transfer still waiting for its path can also show 100, so IsComplete() is what
        // tells that the file is in place.
        return m_total > 0 ? static_cast<int>(m_received * 100 / m_total) : -1;
    }
    int64_t GetTotalBytes() override { return m_total; }
    int64_t GetReceivedBytes() override { return m_received; }
    CefString GetFullPath() override { return m_finalPath; }
    uint32_t GetId() override { return m_id; }
    CefString GetURL() override { return m_url; }
    CefString GetOriginalUrl() override { return m_url; }
    CefString GetSuggestedFileName() override { return m_suggested; }
    CefString GetContentDisposition() override { return CefString(); }
    CefString GetMimeType() override { return m_mime; }

    // The before-download answer (UI thread).
    void answered(const QString &path, bool showDialog);
    void cancel();
    void progressed();
    void stateChanged();

    QPointer<QObject> m_item;
    CefRefPtr<BrowserImpl> m_browser;
    QString m_stagedPath;
    // Set when the answer arrives, before any save dialog; progress goes unreported until then.
    bool m_answered = false;

private:
    void report();
    void setFinalPath(const QString &path);
    void finishIfReady();
    void forget();

    uint32_t m_id = 0;
    QString m_url;
    QString m_suggested;
    QString m_mime;
    // Empty until a destination is known, which is how finishIfReady tells that it must wait.
    QString m_finalPath;
    int64_t m_total = 0;
    int64_t m_received = 0;
    qint64 m_started = 0;
    bool m_downloaded = false; // the bytes are all there (maybe still in the staging folder)
    bool m_complete = false;
    bool m_canceled = false;

    IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

namespace {

// Takes one answer from the handler. Continue and the destructor both claim m_done by an atomic
// exchange, so whichever comes first settles the download and the other does nothing.
class BeforeDownloadCallbackImpl : public CefBeforeDownloadCallback
{
public:
    explicit BeforeDownloadCallbackImpl(CefRefPtr<DownloadItemImpl> item) : m_item(item) { }
    ~BeforeDownloadCallbackImpl() override
    {
        // Dropping the callback unanswered counts as a refusal. The lambda holds its own reference
        // to the item, as this object may be gone when the call runs.
        if (!m_done.exchange(true)) {
            CefRefPtr<DownloadItemImpl> item = m_item;
            runOnUi([item]() { item->cancel(); });
        }
    }
    void Continue(const CefString &download_path, bool show_dialog) override
    {
        if (m_done.exchange(true))
            return;
        CefRefPtr<DownloadItemImpl> item = m_item;
        const QString path = download_path.toQString();
        // Posted: a save dialog must not run inside the engine's download request.
        postToUi([item, path, show_dialog]() { item->answered(path, show_dialog); });
    }
    bool answered() const { return m_done; }

private:
    CefRefPtr<DownloadItemImpl> m_item;
    std::atomic<bool> m_done{ false };
    IMPLEMENT_REFCOUNTING(BeforeDownloadCallbackImpl);
};

class DownloadItemCallbackImpl : public CefDownloadItemCallback
{
public:
    explicit DownloadItemCallbackImpl(CefRefPtr<DownloadItemImpl> item) : m_item(item) { }
    void Cancel() override { call("cancel"); }
    void Pause() override { call("pause"); }
    void Resume() override { call("resume"); }

private:
    // Calls a method of the Qt item by name. The lambda keeps just the pointer, so method has to
    // be a string literal; an item already let go is skipped.
    void call(const char *method)
    {
        CefRefPtr<DownloadItemImpl> item = m_item;
        runOnUi([item, method]() {
            if (item->m_item)
                QMetaObject::invokeMethod(item->m_item, method);
        });
    }
    CefRefPtr<DownloadItemImpl> m_item;
    IMPLEMENT_REFCOUNTING(DownloadItemCallbackImpl);
};

// A full path from the handler's answer: a bare name goes to the download folder.
QString resolvePath(const QString &path, const QString &suggested)
{
    // With /home/user/Downloads as the download folder, an empty path and the suggestion a.pdf
    // give /home/user/Downloads/a.pdf, docs/b.pdf gives /home/user/Downloads/docs/b.pdf, and
    // /tmp/c.pdf stays as it is.
    if (path.isEmpty())
        return QDir(defaultDownloadFolder()).filePath(suggested);
    const QFileInfo info(path);
    if (info.isAbsolute())
        return info.absoluteFilePath();
    return QDir(defaultDownloadFolder()).filePath(path);
}

} // namespace

void DownloadItemImpl::answered(const QString &path, bool showDialog)
{
    // The answer was posted, so the download may have been cancelled in the meantime.
    if (m_canceled || m_complete)
        return;
    m_answered = true;
    QString target = resolvePath(path, m_suggested);
    if (showDialog) {
        // The transfer can end while the dialog is open. m_finalPath is still empty then, which
        // keeps finishIfReady from moving the file before a place is chosen. An empty result means
        // the user gave up, which cancels the download.
        const SaveFileDialog &dialog = EngineContext::instance().saveFileDialog;
        target = dialog ? dialog(target) : QFileDialog::getSaveFileName(nullptr, QString(), target);
        if (target.isEmpty()) {
            cancel();
            return;
        }
    }
    setFinalPath(target);
    finishIfReady();
}

void DownloadItemImpl::setFinalPath(const QString &path)
{
    m_finalPath = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
}

void DownloadItemImpl::finishIfReady()
{
    if (!m_downloaded || m_finalPath.isEmpty() || m_complete || m_canceled)
        return;
    if (!m_stagedPath.isEmpty() && m_stagedPath != m_finalPath) {
        // QFile::rename and QFile::copy do not overwrite, so an existing file at the destination
        // has to go first.
        QFile::remove(m_finalPath);
        if (!QFile::rename(m_stagedPath, m_finalPath)) {
            if (!QFile::copy(m_stagedPath, m_finalPath)) {
                qWarning() << "engine: the download cannot be saved to" << m_finalPath;
                QFile::remove(m_stagedPath);
                // A file that cannot be put in place is reported to the handler as a cancelled
                // download.
                m_canceled = true;
                report();
                forget();
                return;
            }
            QFile::remove(m_stagedPath);
        }
    }
    // Set before report(), so the handler sees IsComplete() as true and a state change it sets off
    // is ignored.
    m_complete = true;
    report();
    forget();
}

void DownloadItemImpl::cancel()
{
    if (m_complete || m_canceled)
        return;
    // Set before Qt's cancel is invoked: the state change this causes may come back to
    // stateChanged, which then returns at once instead of reporting a second time.
    m_canceled = true;
    if (m_item && !m_downloaded)
        QMetaObject::invokeMethod(m_item, "cancel");
    if (!m_stagedPath.isEmpty())
        QFile::remove(m_stagedPath);
    if (m_answered || m_item)
        report();
    forget();
}

// Refreshes the figures even before the answer, but tells the handler about them only after it.
void DownloadItemImpl::progressed()
{
    if (!m_item || m_complete || m_canceled)
        return;
    m_received = m_item->property("receivedBytes").toLongLong();
    m_total = m_item->property("totalBytes").toLongLong();
    if (m_answered)
        report();
}

void DownloadItemImpl::stateChanged()
{
    if (!m_item || m_complete || m_canceled)
        return;
    const int state = m_item->property("state").toInt();
    m_received = m_item->property("receivedBytes").toLongLong();
    if (state == Completed) {
        m_downloaded = true;
        // The size may have been unknown until now; the received count is the true total.
        m_total = m_received;
        finishIfReady();
    } else if (state == Cancelled || state == Interrupted) {
        m_downloaded = true; // nothing more will come
        // An interrupted download ends like a cancelled one. It cannot be resumed afterwards,
        // since forget() lets the Qt item go.
        m_canceled = true;
        if (!m_stagedPath.isEmpty())
            QFile::remove(m_stagedPath);
        report();
        forget();
    }
}

void DownloadItemImpl::report()
{
    CefRefPtr<BrowserImpl> browser = m_browser;
    CefRefPtr<CefClient> client = browser ? browser->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (handler)
        handler->OnDownloadUpdated(browser.get(), this, new DownloadItemCallbackImpl(this));
}

void DownloadItemImpl::forget()
{
    if (m_item) {
        // Disconnected first so that no further signal arrives; deleteLater, because this can run
        // inside a signal of that very object.
        m_item->disconnect();
        m_item->deleteLater();
    }
    m_item = nullptr;
    auto &list = liveDownloads();
    // Erasing may drop the last other reference while the lambda still compares with this. The
    // item can die when keep goes, so callers make forget() their last step.
    CefRefPtr<DownloadItemImpl> keep(this);
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [this](const CefRefPtr<DownloadItemImpl> &d) { return d.get() == this; }),
        list.end());
}

DownloadManager::DownloadManager(QQuickWebEngineProfile *profile) : QObject(profile)
{
    // The signal's argument type is private to QtWebEngine; it is a QObject.
    const QMetaObject *meta = profile->metaObject();
    // The slot takes a QObject*, so a SIGNAL/SLOT connection would be refused for its differing
    // argument type; connecting by index skips that check. An index of -1 means the name was not
    // found.
    const int signal = meta->indexOfSignal("downloadRequested(QQuickWebEngineDownloadItem*)");
    const int slot = metaObject()->indexOfSlot("onDownloadRequested(QObject*)");
    if (signal < 0 || slot < 0 || !QMetaObject::connect(profile, signal, this, slot))
        qWarning() << "engine: downloads cannot be followed";
}

QString DownloadManager::stagingFolder()
{
    // Made on first use, and tried again if creation failed. QTemporaryDir removes the folder and
    // its contents when the manager goes.
    if (!m_staging || !m_staging->isValid())
        m_staging.reset(
            new QTemporaryDir(QDir::temp().filePath(QStringLiteral("engine-downloads-XXXXXX"))));
    return m_staging->isValid() ? m_staging->path() : QDir::tempPath();
}

void DownloadManager::cancelAll()
{
    // A copy, because cancel() ends in forget(), which erases from the live list during the loop.
    const auto list = liveDownloads();
    for (const CefRefPtr<DownloadItemImpl> &d : list)
        d->cancel();
}

static CefRefPtr<DownloadItemImpl> downloadOf(QObject *qmlItem)
{
    for (const CefRefPtr<DownloadItemImpl> &d : liveDownloads()) {
        if (d->m_item == qmlItem)
            return d;
    }
    return nullptr;
}

void DownloadManager::onProgress()
{
    if (CefRefPtr<DownloadItemImpl> item = downloadOf(sender()))
        item->progressed();
}

void DownloadManager::onState()
{
    if (CefRefPtr<DownloadItemImpl> item = downloadOf(sender()))
        item->stateChanged();
}

void DownloadManager::onDownloadRequested(QObject *download)
{
    if (!download)
        return;
    EngineContext &ctx = EngineContext::instance();
    // Without this the JavaScript garbage collector could delete the object while the download
    // runs. From here on it is released by deleteLater, below or in forget().
    QQmlEngine::setObjectOwnership(download, QQmlEngine::CppOwnership);
    CefRefPtr<BrowserImpl> browser = ctx.findByView(download->property("view").value<QObject *>());
    CefRefPtr<CefClient> client
        = browser && !browser->isDestroyed() ? browser->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (!ctx.running || !handler) {
        QMetaObject::invokeMethod(download, "cancel");
        download->deleteLater();
        return;
    }
    CefRefPtr<DownloadItemImpl> item = new DownloadItemImpl(download, browser);
    // Listed before the handler is called, so that a cancelAll set off from inside the handler
    // reaches it.
    liveDownloads().push_back(item);
    CefRefPtr<BeforeDownloadCallbackImpl> callback = new BeforeDownloadCallbackImpl(item);
    browser->announce();
    handler->OnBeforeDownload(browser.get(), item.get(), item->GetSuggestedFileName(),
                              callback.get());
    if (item->IsCanceled())
        return;
    // If the sole reference is the local one, the handler kept nothing and can no longer answer. A
    // handler that kept the callback may still do so later, and the transfer starts meanwhile.
    if (!callback->answered() && callback->HasOneRef()) {
        // Released unanswered: the download does not start.
        callback = nullptr;
        return;
    }
    // The download starts now, into the staging folder; it moves to its place once the answer
    // (and the save dialog, when asked for) has given one.
    const QString staged
        = QDir(stagingFolder())
              .filePath(QString::number(item->GetId()) + QLatin1Char('-')
                        + QFileInfo(item->GetSuggestedFileName().toQString()).fileName());
    // Downloads 7 and 8 of the same a.pdf are staged as 7-a.pdf and 8-a.pdf. Taking just the file
    // name of the suggestion drops folders in it, which would lead away from the staging folder.
    item->m_stagedPath = staged;
    download->setProperty("downloadDirectory", QFileInfo(staged).absolutePath());
    download->setProperty("downloadFileName", QFileInfo(staged).fileName());
    connect(download, SIGNAL(receivedBytesChanged()), this, SLOT(onProgress()));
    connect(download, SIGNAL(totalBytesChanged()), this, SLOT(onProgress()));
    connect(download, SIGNAL(stateChanged()), this, SLOT(onState()));
    // Comes after the folder, the name and the connections, since the transfer starts here. It
    // cannot wait for the answer: QtWebEngine cancels a request that is left unaccepted.
    QMetaObject::invokeMethod(download, "accept");
}

} // namespace internal
} // namespace tevcef
