#pragma once

#include <QObject>
#include <QString>

#include "PCurlLibrary.h"

#include <atomic>
#include <cstddef>

// Blocking libcurl transfers on one easy handle, run on the calling thread. One object must be
// used by one thread at a time. The handle is made at the first transfer, so that libcurl is
// loaded then, on the thread that transfers, and not where the object is made.
class PCurl : public QObject
{
    Q_OBJECT
public:
    explicit PCurl(QObject *parent = nullptr);
    ~PCurl() override;

    // HTTP POST of body (UTF-8) with one extra header line (none when empty). The reply body is
    // appended to response. Connect and total time-out 30 s. An HTTP error status is no error.
    // A reply body longer than PReplyLimit::Bytes aborts the transfer as it arrives: the result
    // is CURLE_FILESIZE_EXCEEDED, one Error line names the bound and response is left as it was.
    CURLcode post(const QString &url, const QString &header, const QString &body,
                  QString &response);
    // Plain HTTP GET; the reply body is appended to response, bounded as in post.
    CURLcode get(const QString &url, QString &response, int timeoutSec);

    bool ftpUpload(QString &localFilePath, QString &remoteFilePath, QString &user,
                   QString &password, QString &errCode, QString &errText);
    bool ftpDownload(QString &localFilePath, QString &remoteFilePath, QString &userPwd,
                     QString &errCode, QString &errText);
    // GET (or, with post, a JSON POST) into a file; only HTTP status 200 is success.
    bool httpDownload(const QString &localFilePath, const QString &url, const QString &jsonBody,
                      QString &errCode, QString &errText, bool post);

    // Makes a transfer running on this object (from any thread) and every later one end at
    // once, within milliseconds, with CURLE_ABORTED_BY_CALLBACK.
    void abortTransfers();

    // Enumerator name of a result code, from a fixed table; "INVALID ENUM" outside it.
    static QString enum_to_QString(CURLcode code);

    static size_t curlReadFunction(void *buffer, size_t size, size_t count, void *userData);
    static size_t curlWriteFunction(void *data, size_t size, size_t count, void *userData);

private:
    // The handles, made unless done; false when libcurl cannot make them.
    bool makeHandles();
    void resetCallOptions();
    CURLcode perform();
    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL *m_curl = nullptr;
    std::atomic<CURLM *> m_multi{ nullptr }; // read by abortTransfers from any thread
    std::atomic<bool> m_aborted{ false };
};
