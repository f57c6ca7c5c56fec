#include "PCurl.h"

#include "PReplyLimit.h"
#include "PUiUtil.h"
#include "QsLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// The reply body of post or get as it arrives, held up to the reply bound.
struct ReplyBody
{
    QByteArray bytes;
    qint64 limit = PReplyLimit::Bytes.load();
    bool overflowed = false;
};

// Collects the reply bytes of post and get; they are decoded once the transfer is over, so a
// character split between two pieces stays whole. A piece that would take the body past its
// bound ends the transfer (a short count is a write error to libcurl) and keeps nothing more.
size_t req_reply_post(void *data, size_t size, size_t count, void *userData)
{
    auto *reply = static_cast<ReplyBody *>(userData);
    const size_t bytes = size * count;
    if (static_cast<qint64>(reply->bytes.size()) + static_cast<qint64>(bytes) > reply->limit) {
        reply->overflowed = true;
        return 0;
    }
    reply->bytes.append(static_cast<const char *>(data), static_cast<int>(bytes));
    return bytes;
}

// Options that post and get share, in the order they set them: the URL, TLS verification on,
// the reply collected into *reply, no signals, no reply headers in the body.
void setTextTransferOptions(CURL *curl, const QByteArray &url, ReplyBody *reply)
{
    pcurl::easy_setopt(curl, CURLOPT_URL, url.constData());
    pcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    pcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    pcurl::easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    pcurl::easy_setopt(curl, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    pcurl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, req_reply_post);
    pcurl::easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void *>(reply));
    pcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    pcurl::easy_setopt(curl, CURLOPT_HEADER, 0L);
}

// The result of post or get: a body past its bound is logged and dropped undecoded, with
// CURLE_FILESIZE_EXCEEDED; any other body is appended to the response as text.
CURLcode finishReply(const QString &url, CURLcode res, const ReplyBody &reply, QString &response)
{
    if (reply.overflowed) {
        QLOG_ERROR() << "reply body of" << url << "longer than the bound of" << reply.limit
                     << "bytes: transfer aborted";
        return CURLE_FILESIZE_EXCEEDED;
    }
    const int end = reply.bytes.indexOf('\0');
    response += QString::fromUtf8(end < 0 ? reply.bytes : reply.bytes.left(end));
    return res;
}

// The folder of a local file path; empty when the path names no folder.
QString folderOf(const QString &localFilePath)
{
    // "/data/in/a.zip" gives "/data/in"; "a.zip" gives an empty text, and so does "/a.zip", where
    // the slash is at position 0.
    const int slash = localFilePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : localFilePath.left(slash);
}

// An empty folder counts as present, since the file then needs no folder created. mkpath also
// creates missing parents and runs only when the folder does not exist.
bool ensureFolder(const QString &folder)
{
    return folder.isEmpty() || QDir(folder).exists() || QDir().mkpath(folder);
}

// Opens the target file of a download for writing, creating its folder first; logs every
// problem after the operation's prefix.
bool openDownloadTarget(QFile &file, const QString &prefix)
{
    const QString path = file.fileName();
    // An existing file is no failure: it is logged and then overwritten by the open below.
    if (QFile::exists(path)) {
        QLOG_ERROR() << prefix + QStringLiteral("本地文件已存在，将会被覆盖：") << path;
    }
    const QString folder = folderOf(path);
    // This has to come before open, because QFile does not create missing folders.
    if (!ensureFolder(folder)) {
        QLOG_ERROR() << prefix + QStringLiteral("创建本地文件夹失败：") << folder;
        return false;
    }
    // Truncate drops the old content before the transfer begins, so a download that fails later
    // does not bring it back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_ERROR() << prefix + QStringLiteral("本地文件新建失败：") << path;
        return false;
    }
    return true;
}

// Fills the out texts of a failed download transfer and logs it.
void failDownload(const QString &prefix, CURLcode res, const QString &localFilePath,
                  const QString &remote, QString &errCode, QString &errText)
{
    // The number and the name describe the same result: code 28 gives "28" and
    // "CURLE_OPERATION_TIMEDOUT".
    errCode = QString::number(res);
    errText = PCurl::enum_to_QString(res);
    QLOG_ERROR() << prefix + QStringLiteral("文件下载失败：") << static_cast<int>(res) << ", "
                 << errText << QStringLiteral("，localpath：") << localFilePath
                 << QStringLiteral("，remotePath") << remote;
}

// Number of libcurl result codes named by the table below (0 to 92).
constexpr unsigned kNamedCodes = 93;

// The position is the result code, so entries must not be moved or left out; for example, entry 7
// is "CURLE_COULDNT_CONNECT". Position 51 holds the same text that enum_to_QString returns for
// codes outside the table. A longer table needs a larger kNamedCodes.
const char *const kCodeNames[kNamedCodes] = {
    "CURLE_OK",
    "CURLE_UNSUPPORTED_PROTOCOL",
    "CURLE_FAILED_INIT",
    "CURLE_URL_MALFORMAT",
    "CURLE_NOT_BUILT_IN",
    "CURLE_COULDNT_RESOLVE_PROXY",
    "CURLE_COULDNT_RESOLVE_HOST",
    "CURLE_COULDNT_CONNECT",
    "CURLE_WEIRD_SERVER_REPLY",
    "CURLE_REMOTE_ACCESS_DENIED",
    "CURLE_FTP_ACCEPT_FAILED",
    "CURLE_FTP_WEIRD_PASS_REPLY",
    "CURLE_FTP_ACCEPT_TIMEOUT",
    "CURLE_FTP_WEIRD_PASV_REPLY",
    "CURLE_FTP_WEIRD_227_FORMAT",
    "CURLE_FTP_CANT_GET_HOST",
    "CURLE_HTTP2",
    "CURLE_FTP_COULDNT_SET_TYPE",
    "CURLE_PARTIAL_FILE",
    "CURLE_FTP_COULDNT_RETR_FILE",
    "CURLE_OBSOLETE20",
    "CURLE_QUOTE_ERROR",
    "CURLE_HTTP_RETURNED_ERROR",
    "CURLE_WRITE_ERROR",
    "CURLE_OBSOLETE24",
    "CURLE_UPLOAD_FAILED",
    "CURLE_READ_ERROR",
    "CURLE_OUT_OF_MEMORY",
    "CURLE_OPERATION_TIMEDOUT",
    "CURLE_OBSOLETE29",
    "CURLE_FTP_PORT_FAILED",
    "CURLE_FTP_COULDNT_USE_REST",
    "CURLE_OBSOLETE32",
    "CURLE_RANGE_ERROR",
    "CURLE_HTTP_POST_ERROR",
    "CURLE_SSL_CONNECT_ERROR",
    "CURLE_BAD_DOWNLOAD_RESUME",
    "CURLE_FILE_COULDNT_READ_FILE",
    "CURLE_LDAP_CANNOT_BIND",
    "CURLE_LDAP_SEARCH_FAILED",
    "CURLE_OBSOLETE40",
    "CURLE_FUNCTION_NOT_FOUND",
    "CURLE_ABORTED_BY_CALLBACK",
    "CURLE_BAD_FUNCTION_ARGUMENT",
    "CURLE_OBSOLETE44",
    "CURLE_INTERFACE_FAILED",
    "CURLE_OBSOLETE46",
    "CURLE_TOO_MANY_REDIRECTS",
    "CURLE_UNKNOWN_OPTION",
    "CURLE_TELNET_OPTION_SYNTAX",
    "CURLE_OBSOLETE50",
    "INVALID ENUM",
    "CURLE_GOT_NOTHING",
    "CURLE_SSL_ENGINE_NOTFOUND",
    "CURLE_SSL_ENGINE_SETFAILED",
    "CURLE_SEND_ERROR",
    "CURLE_RECV_ERROR",
    "CURLE_OBSOLETE57",
    "CURLE_SSL_CERTPROBLEM",
    "CURLE_SSL_CIPHER",
    "CURLE_PEER_FAILED_VERIFICATION",
    "CURLE_BAD_CONTENT_ENCODING",
    "CURLE_LDAP_INVALID_URL",
    "CURLE_FILESIZE_EXCEEDED",
    "CURLE_USE_SSL_FAILED",
    "CURLE_SEND_FAIL_REWIND",
    "CURLE_SSL_ENGINE_INITFAILED",
    "CURLE_LOGIN_DENIED",
    "CURLE_TFTP_NOTFOUND",
    "CURLE_TFTP_PERM",
    "CURLE_REMOTE_DISK_FULL",
    "CURLE_TFTP_ILLEGAL",
    "CURLE_TFTP_UNKNOWNID",
    "CURLE_REMOTE_FILE_EXISTS",
    "CURLE_TFTP_NOSUCHUSER",
    "CURLE_CONV_FAILED",
    "CURLE_CONV_REQD",
    "CURLE_SSL_CACERT_BADFILE",
    "CURLE_REMOTE_FILE_NOT_FOUND",
    "CURLE_SSH",
    "CURLE_SSL_SHUTDOWN_FAILED",
    "CURLE_AGAIN",
    "CURLE_SSL_CRL_BADFILE",
    "CURLE_SSL_ISSUER_ERROR",
    "CURLE_FTP_PRET_FAILED",
    "CURLE_RTSP_CSEQ_ERROR",
    "CURLE_RTSP_SESSION_ERROR",
    "CURLE_FTP_BAD_FILE_LIST",
    "CURLE_CHUNK_FAILED",
    "CURLE_NO_CONNECTION_AVAILABLE",
    "CURLE_SSL_PINNEDPUBKEYNOTMATCH",
    "CURLE_SSL_INVALIDCERTSTATUS",
    "CURLE_HTTP2_STREAM",
};

// Status message of a failed FTP upload: problem text and status per result code.
void reportUploadFailure(CURLcode code)
{
    QString problem;
    int status;
    // The three codes with their own message report their libcurl number as status (7, 25, 67).
    // Every other code shows its enumerator name with status -5, including an upload ended by
    // abortTransfers().
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        problem = QStringLiteral("FTP IP地址设置有误，请正确输入");
        status = 7;
        break;
    case CURLE_UPLOAD_FAILED:
        problem = QStringLiteral("FTP上传失败，请联系仓IT检查FTP服务读写权限设置");
        status = 25;
        break;
    case CURLE_LOGIN_DENIED:
        problem = QStringLiteral("FTP用户名、密码错误，请正确输入");
        status = 67;
        break;
    default:
        problem = PCurl::enum_to_QString(code);
        status = -5;
        break;
    }
    PUiUtil::instance()->sendToBreathLight(5, problem, status, QString());
}

} // namespace

PCurl::PCurl(QObject *parent) : QObject(parent) { }

PCurl::~PCurl()
{
    qDebug().nospace().noquote() << "[" << QThread::currentThreadId() << "] "
                                 << QStringLiteral("PCurl，析构");
    if (CURLM *multi = m_multi.load())
        pcurl::multi_cleanup(multi);
    if (m_curl)
        pcurl::easy_cleanup(m_curl);
}

bool PCurl::makeHandles()
{
    if (m_curl)
        return true;
    m_curl = pcurl::easy_init();
    if (!m_curl) {
        QLOG_ERROR() << QStringLiteral("PCurl，curl_easy_init初始化失败！");
        return false;
    }
    m_multi.store(pcurl::multi_init());
    return true;
}

// Method, upload, body, header list, credentials and callback data of an earlier call never
// carry over: every operation starts from a plain GET without data pointers.
void PCurl::resetCallOptions()
{
    // Clearing the body selects POST inside libcurl, so the method is set after it.
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDS, static_cast<const char *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, -1L);
    pcurl::easy_setopt(m_curl, CURLOPT_UPLOAD, 0L);
    pcurl::easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    pcurl::easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    pcurl::easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_USERPWD, static_cast<const char *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_READDATA, static_cast<void *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &PCurl::progress);
    pcurl::easy_setopt(m_curl, CURLOPT_XFERINFODATA, static_cast<void *>(this));
    pcurl::easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
}

void PCurl::abortTransfers()
{
    m_aborted.store(true);
    // A handle made after this load sees the flag before its transfer starts.
    if (CURLM *multi = m_multi.load())
        pcurl::multi_wakeup(multi);
}

// The transfer set up on the handle, run through the object's multi handle so that an abort
// from another thread wakes its wait at once; curl's own perform would see it only at its next
// progress call, up to a second later while the server sends nothing.
CURLcode PCurl::perform()
{
    if (m_aborted.load())
        return CURLE_ABORTED_BY_CALLBACK;
    CURLM *const multi = m_multi.load();
    if (!multi || pcurl::multi_add_handle(multi, m_curl) != CURLM_OK)
        return pcurl::easy_perform(m_curl);
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (pcurl::multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        const CURLMsg *message = pcurl::multi_info_read(multi, &queued);
        if (message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        if (running == 0)
            break;
        if (m_aborted.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (pcurl::multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    pcurl::multi_remove_handle(multi, m_curl);
    return result;
}

// Static because libcurl takes a plain function; self is the object set as CURLOPT_XFERINFODATA.
// Any non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, and the byte counts are
// not needed.
int PCurl::progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<PCurl *>(self)->m_aborted.load() ? 1 : 0;
}

CURLcode PCurl::post(const QString &url, const QString &header, const QString &body,
                     QString &response)
{
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray headerBytes = header.toUtf8();
    const QByteArray bodyBytes = body.toUtf8();
    if (!makeHandles())
        return CURLE_FAILED_INIT;

    resetCallOptions();
    curl_slist *headers = nullptr;
    if (!headerBytes.isEmpty())
        headers = pcurl::slist_append(nullptr, headerBytes.constData());

    ReplyBody reply;
    setTextTransferOptions(m_curl, urlBytes, &reply);
    pcurl::easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    pcurl::easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
    pcurl::easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
    pcurl::easy_setopt(m_curl, CURLOPT_POST, 1L);
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDS, bodyBytes.constData());
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyBytes.size()));

    const CURLcode res = perform();
    pcurl::slist_free_all(headers);
    pcurl::easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDS, static_cast<const char *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));
    return finishReply(url, res, reply, response);
}

CURLcode PCurl::get(const QString &url, QString &response, int timeoutSec)
{
    const QByteArray urlBytes = url.toUtf8();
    if (!makeHandles())
        return CURLE_FAILED_INIT;

    resetCallOptions();
    ReplyBody reply;
    setTextTransferOptions(m_curl, urlBytes, &reply);
    pcurl::easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSec));
    pcurl::easy_setopt(m_curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSec));
    pcurl::easy_setopt(m_curl, CURLOPT_POST, 0L);

    const CURLcode res = perform();
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));
    return finishReply(url, res, reply, response);
}

bool PCurl::ftpUpload(QString &localFilePath, QString &remoteFilePath, QString &user,
                      QString &password, QString &errCode, QString &errText)
{
    if (!makeHandles()) {
        QLOG_ERROR() << QStringLiteral("PCurl::ftpUpload，curl未能初始化！");
        return false;
    }
    QFile file(localFilePath);
    if (!file.exists()) {
        QLOG_ERROR() << QStringLiteral("PCurl::ftpUpload，本地文件不存在：") << localFilePath;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << QStringLiteral("PCurl::ftpUpload，本地文件打开失败：") << localFilePath;
        return false;
    }
    const QByteArray remote = remoteFilePath.toLatin1();
    const QByteArray credentials = QStringLiteral("%1:%2").arg(user, password).toLatin1();

    resetCallOptions();
    pcurl::easy_setopt(m_curl, CURLOPT_URL, remote.constData());
    pcurl::easy_setopt(m_curl, CURLOPT_USERPWD, credentials.constData());
    pcurl::easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    pcurl::easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
    pcurl::easy_setopt(m_curl, CURLOPT_READDATA, static_cast<void *>(&file));
    pcurl::easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    pcurl::easy_setopt(m_curl, CURLOPT_READFUNCTION, &PCurl::curlReadFunction);

    const CURLcode res = perform();
    pcurl::easy_setopt(m_curl, CURLOPT_READDATA, static_cast<void *>(nullptr));
    file.close();

    if (res != CURLE_OK) {
        QLOG_ERROR() << QStringLiteral("PCurl::ftpUpload，文件上传失败：") << static_cast<int>(res)
                     << QStringLiteral("，localpath：") << localFilePath
                     << QStringLiteral("，remotePath") << remoteFilePath;
        errCode = QString::number(res);
        errText = enum_to_QString(res);
        reportUploadFailure(res);
        return false;
    }
    QLOG_ERROR() << QStringLiteral("PCurl::ftpUpload，文件上传成功. localFilePath: ")
                 << localFilePath << ", remoteFilePath: " << remoteFilePath;
    return true;
}

bool PCurl::ftpDownload(QString &localFilePath, QString &remoteFilePath, QString &userPwd,
                        QString &errCode, QString &errText)
{
    QLOG_ERROR() << "ftpDownload start";
    if (!makeHandles()) {
        QLOG_ERROR() << QStringLiteral("PCurl::ftpDownload，curl未能初始化！");
        return false;
    }
    QFile file(localFilePath);
    if (!openDownloadTarget(file, QStringLiteral("PCurl::ftpDownload，")))
        return false;
    const QByteArray remote = remoteFilePath.toLatin1();
    const QByteArray credentials = userPwd.toLatin1();

    resetCallOptions();
    pcurl::easy_setopt(m_curl, CURLOPT_URL, remote.constData());
    pcurl::easy_setopt(m_curl, CURLOPT_USERPWD, credentials.constData());
    pcurl::easy_setopt(m_curl, CURLOPT_UPLOAD, 0L);
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(&file));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &PCurl::curlWriteFunction);

    const CURLcode res = perform();
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));
    file.close();

    if (res != CURLE_OK) {
        failDownload(QStringLiteral("PCurl::ftpDownload，"), res, localFilePath, remoteFilePath,
                     errCode, errText);
        return false;
    }
    QLOG_ERROR() << QStringLiteral("PCurl::ftpDownload，文件下载成功. localFilePath: ")
                 << localFilePath << ", remoteFilePath: " << remoteFilePath;
    return true;
}

bool PCurl::httpDownload(const QString &localFilePath, const QString &url, const QString &jsonBody,
                         QString &errCode, QString &errText, bool post)
{
    const QByteArray body = jsonBody.toUtf8();
    if (!makeHandles()) {
        QLOG_ERROR() << QStringLiteral("PCurl::httpDownload,curl未能初始化！");
        return false;
    }
    QFile file(localFilePath);
    if (!openDownloadTarget(file, QStringLiteral("PCurl::httpDownload,")))
        return false;
    const QByteArray urlBytes = url.toLatin1();

    resetCallOptions();
    curl_slist *headers = nullptr;
    pcurl::easy_setopt(m_curl, CURLOPT_URL, urlBytes.constData());
    if (post) {
        headers = pcurl::slist_append(nullptr, "Content-Type:application/json;charset=UTF-8");
        pcurl::easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
        pcurl::easy_setopt(m_curl, CURLOPT_POST, 1L);
        pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.constData());
    }
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(&file));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &PCurl::curlWriteFunction);

    const CURLcode res = perform();
    long httpCode = 0;
    pcurl::easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &httpCode);
    file.close();
    pcurl::slist_free_all(headers);
    pcurl::easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_POSTFIELDS, static_cast<const char *>(nullptr));
    pcurl::easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));

    if (res != CURLE_OK) {
        failDownload(QStringLiteral("PCurl::httpDownload,"), res, localFilePath, url, errCode,
                     errText);
        return false;
    }
    if (httpCode == 200) {
        QLOG_TRACE() << QStringLiteral("PCurl::httpDownload,文件下载成功：") << url;
        return true;
    }
    errCode = QString::number(httpCode);
    errText = QStringLiteral("Bad Request");
    QLOG_TRACE() << QStringLiteral("PCurl::httpDownload,文件下载失败：") << url
                 << ",http_code:" << errCode << ",res:" << static_cast<int>(res)
                 << ",jsonBody:" << jsonBody;
    return false;
}

QString PCurl::enum_to_QString(CURLcode code)
{
    // The unsigned cast turns a negative code into a very large number, so one comparison covers
    // both ends: 92 is the last name, 93 and -1 give "INVALID ENUM".
    const unsigned index = static_cast<unsigned>(code);
    if (index >= kNamedCodes)
        return QStringLiteral("INVALID ENUM");
    return QString::fromLatin1(kCodeNames[index]);
}

size_t PCurl::curlReadFunction(void *buffer, size_t size, size_t count, void *userData)
{
    const qint64 read = static_cast<QIODevice *>(userData)->read(static_cast<char *>(buffer),
                                                                 static_cast<qint64>(size * count));
    // 0 at the end of the file tells libcurl that the upload is complete. An error must be mapped,
    // because -1 cast to size_t would look like a huge byte count.
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

size_t PCurl::curlWriteFunction(void *data, size_t size, size_t count, void *userData)
{
    const qint64 written = static_cast<QIODevice *>(userData)->write(
        static_cast<const char *>(data), static_cast<qint64>(size * count));
    // On an error 0 differs from the bytes offered, so libcurl stops with CURLE_WRITE_ERROR; a
    // short write has the same effect.
    return written < 0 ? 0 : static_cast<size_t>(written);
}
