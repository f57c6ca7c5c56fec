#include "PCurl.h"

#include "LogCapture.h"
#include "PReplyLimit.h"
#include "ResidentMemory.h"
#include "ServerSettings.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using tevtest::ClosedPort;
using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a failed
// comparison shows which of the two happened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// GoogleTest builds a new fixture for each test, so server, folder and PCurl start fresh there;
// within one test they are shared.
class PCurlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without its
        // server or folder.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(dir.isValid());
    }

    // Expects exactly one request since the last clearing, then clears the record so the next
    // transfer counts from zero. Tests that make several transfers have to call it after each one
    // they want to check. With no request recorded it returns an empty one, so the caller's checks
    // fail instead of reading past an empty list.
    TestHttpRequest onlyRequest()
    {
        EXPECT_EQ(server.requestCount(), 1);
        const QList<TestHttpRequest> all = server.requests();
        server.clearRequests();
        return all.isEmpty() ? TestHttpRequest() : all.last();
    }

    TestHttpServer server;
    QTemporaryDir dir;
    PCurl curl;
};

TEST_F(PCurlTest, PostSendsTheHeaderLineOnlyWhenGiven)
{
    server.setReply("/post", TestHttpReply::text(200, "ok"));
    struct Case
    {
        QString header;
        QByteArray expectedContentType;
    };
    const Case cases[] = {
        { QStringLiteral("Content-Type:application/json"), "application/json" },
        // libcurl's own default for a form body: nothing of ours was added.
        { QString(), "application/x-www-form-urlencoded" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        QString response;
        // The two Chinese characters make this 13 characters but 17 UTF-8 bytes, so a length
        // counted in characters would cut off the last four bytes.
        const QString body = QStringLiteral("{\"name\":\"仓库\"}");
        EXPECT_EQ(curl.post(server.url("/post"), c.header, body, response), CURLE_OK);
        EXPECT_EQ(response, QStringLiteral("ok"));
        const TestHttpRequest request = onlyRequest();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.body, body.toUtf8());
        EXPECT_EQ(request.header("Content-Type"), c.expectedContentType);
        // header() yields a single value, so the count is what reveals a second Content-Type, for
        // example libcurl's default sent next to the given one.
        int contentTypes = 0;
        for (const auto &h : request.headers)
            contentTypes += h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(contentTypes, 1);
    }
}

// Callers that reuse a response string must clear it themselves: "first," stays in front and both
// replies follow it.
TEST_F(PCurlTest, ReplyIsAppendedToTheResponseText)
{
    server.setReply("/a", TestHttpReply::text(200, "second"));
    QString response = QStringLiteral("first,");
    EXPECT_EQ(curl.get(server.url("/a"), response, 5), CURLE_OK);
    EXPECT_EQ(curl.post(server.url("/a"), QString(), QStringLiteral("x"), response), CURLE_OK);
    EXPECT_EQ(response, QStringLiteral("first,secondsecond"));
}

// The result of get() tells whether the transfer worked, not what the server thought of the
// request. A 404 is a completed transfer, so the caller gets CURLE_OK and finds the error page in
// the text.
TEST_F(PCurlTest, GetOfA404ReturnsOkWithTheErrorPage)
{
    server.setReply("/missing", TestHttpReply::text(404, "<h1>not here</h1>"));
    QString response;
    EXPECT_EQ(curl.get(server.url("/missing"), response, 5), CURLE_OK);
    EXPECT_EQ(response, QStringLiteral("<h1>not here</h1>"));
    EXPECT_EQ(onlyRequest().method, QByteArray("GET"));
}

TEST_F(PCurlTest, GetTimesOutOnAServerThatNeverAnswers)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    server.setReply("/silent", silent);
    QString response;
    QElapsedTimer timer;
    timer.start();
    // The last argument is the time limit in seconds.
    EXPECT_EQ(curl.get(server.url("/silent"), response, 1), CURLE_OPERATION_TIMEDOUT);
    // The bound is far above the one-second limit to allow for slow machines, yet still shows that
    // the limit took effect.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(response.isEmpty());
}

// Both calls return libcurl's own code to the caller when nothing listens on the port.
TEST_F(PCurlTest, TransferToAClosedPortGivesCouldntConnect)
{
    ClosedPort closed;
    QString response;
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port());
    EXPECT_EQ(curl.get(url, response, 2), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(curl.post(url, QString(), QStringLiteral("b"), response), CURLE_COULDNT_CONNECT);
}

TEST_F(PCurlTest, CharacterSplitBetweenPiecesIsDecodedWhole)
{
    // "数" and "据" take three bytes each; cut inside both of them.
    TestHttpReply split = TestHttpReply::text(200, QStringLiteral("数据ok").toUtf8());
    // The eight bytes arrive as pieces of 1, 3 and 4: the first byte of "数", its other two plus
    // the first of "据", then the rest with "ok". Decoding each piece alone would give replacement
    // characters.
    split.splitAt = { 1, 4 };
    // The pause keeps the pieces from being merged into a single read, which would hide a decoding
    // error at the cuts.
    split.pieceDelayMs = 50;
    server.setReply("/split", split);
    QString response;
    EXPECT_EQ(curl.get(server.url("/split"), response, 5), CURLE_OK);
    EXPECT_EQ(response, QStringLiteral("数据ok"));
}

TEST_F(PCurlTest, ReplyTextEndsAtTheFirstZeroByte)
{
    // The length 7 has to be given: without it QByteArray would stop at the zero byte and the
    // server would send just "abc".
    server.setReply("/nul", TestHttpReply::text(200, QByteArray("abc\0def", 7)));
    QString response;
    EXPECT_EQ(curl.get(server.url("/nul"), response, 5), CURLE_OK);
    EXPECT_EQ(response, QStringLiteral("abc"));
}

// Sets the reply bound for the object's lifetime.
class ScopedReplyLimit
{
public:
    explicit ScopedReplyLimit(qint64 bytes) { PReplyLimit::Bytes = bytes; }
    ~ScopedReplyLimit() { PReplyLimit::Bytes = PReplyLimit::DefaultBytes; }
};

TEST_F(PCurlTest, AReplyOfTheBoundIsKeptOneByteMoreFails)
{
    const ScopedReplyLimit limit(4096);
    server.setReply("/bound", TestHttpReply::text(200, QByteArray(4096, 'a')));
    server.setReply("/over", TestHttpReply::text(200, QByteArray(4097, 'a')));
    LogCapture log(QsLogging::Error);
    QString response;
    EXPECT_EQ(curl.get(server.url("/bound"), response, 5), CURLE_OK);
    EXPECT_EQ(response.size(), 4096);
    EXPECT_EQ(curl.post(server.url("/bound"), QString(), QStringLiteral("b"), response), CURLE_OK);
    EXPECT_EQ(response.size(), 8192) << "the bound is per reply";
    EXPECT_TRUE(log.lines().isEmpty());

    response = QStringLiteral("before");
    EXPECT_EQ(curl.get(server.url("/over"), response, 5), CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(curl.post(server.url("/over"), QString(), QStringLiteral("b"), response),
              CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(response, QStringLiteral("before")) << "nothing of an overlong reply is kept";
    EXPECT_EQ(log.matching(QStringLiteral("longer than the bound of 4096 bytes")).size(), 2);
    EXPECT_EQ(log.lines().size(), 2);

    // The handle serves the next call as usual.
    EXPECT_EQ(curl.get(server.url("/bound"), response, 5), CURLE_OK);
    EXPECT_EQ(response.size(), 6 + 4096);
}

// A server that streams a chunked body for ever: get and post end at the bound (16 MiB), long
// before their time-outs, with one Error line each; nothing is decoded and the memory they take
// stays near the bound.
TEST_F(PCurlTest, AReplyThatNeverEndsIsAbortedAtTheBound)
{
    TestHttpReply endless;
    endless.endlessBody = true;
    server.setReply("/endless", endless);
    LogCapture log(QsLogging::Error);
    struct Call
    {
        const char *name;
        int timeoutMs;
        std::function<CURLcode(QString &)> run;
    };
    const Call calls[] = {
        { "get", 20000, [&](QString &r) { return curl.get(server.url("/endless"), r, 20); } },
        { "post", 30000,
          [&](QString &r) { return curl.post(server.url("/endless"), QString(), "{}", r); } },
    };
    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        log.clear();
        const qint64 before = tevtest::residentBytes();
        tevtest::resetPeakResident();
        QString response;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(c.run(response), CURLE_FILESIZE_EXCEEDED);
        EXPECT_LT(clock.elapsed(), c.timeoutMs);
        EXPECT_TRUE(response.isEmpty());
        const QStringList lines = log.matching(QStringLiteral("longer than the bound of 16777216"));
        ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains(server.url("/endless")));
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_LT(tevtest::peakResidentBytes() - before, 128 * 1024 * 1024)
            << "peak " << tevtest::peakResidentBytes() << " from " << before;
        // The transfer was aborted, not just left unread: the server's stream ends.
        QElapsedTimer closed;
        closed.start();
        while (server.endlessStreams() > 0 && closed.elapsed() < 5000)
            QThread::msleep(5);
        EXPECT_EQ(server.endlessStreams(), 0);
    }
}

// Unlike get(), httpDownload() judges the HTTP status: 500 and 404 fail with the status number as
// code and one shared text. The answer is written to the file even then, and a success leaves both
// error strings as they were.
TEST_F(PCurlTest, HttpDownloadWritesTheAnswerAndJudgesTheStatus)
{
    struct Case
    {
        int status;
        bool ok;
        QString errCode;
        QString errText;
    };
    const Case cases[] = {
        { 200, true, QStringLiteral("untouched"), QStringLiteral("untouched") },
        { 500, false, QStringLiteral("500"), QStringLiteral("Bad Request") },
        { 404, false, QStringLiteral("404"), QStringLiteral("Bad Request") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The status is part of the text, so each file can be matched to its own answer.
        const QByteArray answer = "answer of " + QByteArray::number(c.status);
        server.setReply("/file", TestHttpReply::text(c.status, answer));
        // A folder that does not exist yet, with a missing parent.
        const QString path = dir.filePath(QStringLiteral("s%1/deep/out.bin").arg(c.status));
        QString errCode = QStringLiteral("untouched");
        QString errText = QStringLiteral("untouched");
        EXPECT_EQ(curl.httpDownload(path, server.url("/file"), QString(), errCode, errText, false),
                  c.ok);
        EXPECT_EQ(errCode, c.errCode);
        EXPECT_EQ(errText, c.errText);
        EXPECT_EQ(readFile(path), answer);
        const TestHttpRequest request = onlyRequest();
        EXPECT_EQ(request.method, QByteArray("GET"));
        // A plain download has no body and must not announce a type for one.
        EXPECT_FALSE(request.hasHeader("Content-Type"));
    }
}

TEST_F(PCurlTest, HttpDownloadOverwritesAnExistingFile)
{
    server.setReply("/file", TestHttpReply::text(200, "new"));
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old text is longer than the new one on purpose: without truncation the file would
        // read "new content that is longer". The end of the block closes the file before the
        // download opens it.
        old.write("old content that is longer");
    }
    QString errCode, errText;
    EXPECT_TRUE(curl.httpDownload(path, server.url("/file"), QString(), errCode, errText, false));
    EXPECT_EQ(readFile(path), QByteArray("new"));
}

// The last argument set to true turns the download into a POST, and PCurl supplies the JSON
// content type itself.
TEST_F(PCurlTest, HttpDownloadWithPostSendsTheJsonBody)
{
    server.setReply("/report", TestHttpReply::text(200, "pdf"));
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString errCode, errText;
    EXPECT_TRUE(curl.httpDownload(path, server.url("/report"), QStringLiteral("{\"id\":\"七\"}"),
                                  errCode, errText, true));
    const TestHttpRequest request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json;charset=UTF-8"));
    EXPECT_EQ(request.body, QStringLiteral("{\"id\":\"七\"}").toUtf8());
}

// When no HTTP answer arrives, the error strings hold the libcurl code and its name instead of a
// status: here "7" and CURLE_COULDNT_CONNECT.
TEST_F(PCurlTest, HttpDownloadTransferErrorFillsCodeAndName)
{
    ClosedPort closed;
    const QString path = dir.filePath(QStringLiteral("never.bin"));
    QString errCode, errText;
    EXPECT_FALSE(curl.httpDownload(path, QStringLiteral("http://127.0.0.1:%1/f").arg(closed.port()),
                                   QString(), errCode, errText, false));
    EXPECT_EQ(errCode, QStringLiteral("7"));
    EXPECT_EQ(errText, QStringLiteral("CURLE_COULDNT_CONNECT"));
}

// Problems with the local file are found before any connection is made. These calls return false
// and leave the error strings alone, so a caller cannot rely on them to explain such a failure.
TEST_F(PCurlTest, LocalFileProblemsFailWithoutTransfer)
{
    QString errCode = QStringLiteral("untouched");
    QString errText = QStringLiteral("untouched");
    // Missing upload source.
    QString missing = dir.filePath(QStringLiteral("missing.txt"));
    QString remote = server.url("/up");
    QString user = QStringLiteral("u");
    QString password = QStringLiteral("p");
    EXPECT_FALSE(curl.ftpUpload(missing, remote, user, password, errCode, errText));
    // A folder that cannot be created: its parent is a file.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blocked = dir.filePath(QStringLiteral("plain/sub/out.bin"));
    EXPECT_FALSE(curl.httpDownload(blocked, server.url("/f"), QString(), errCode, errText, false));
    QString blockedCopy = blocked;
    QString userPwd = QStringLiteral("u:p");
    EXPECT_FALSE(curl.ftpDownload(blockedCopy, remote, userPwd, errCode, errText));
    EXPECT_EQ(errCode, QStringLiteral("untouched"));
    EXPECT_EQ(errText, QStringLiteral("untouched"));
    // The server saw nothing, which confirms that the failures came before the transfer.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PCurlTest, FtpToAClosedPortGivesCouldntConnect)
{
    ClosedPort closed;
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/").arg(closed.port());

    QString source = dir.filePath(QStringLiteral("upload.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload");
    }
    QString remote = base + QStringLiteral("dir/upload.txt");
    QString user = QStringLiteral("user");
    QString password = QStringLiteral("secret");
    QString errCode, errText;
    {
        // The capture lives for this block alone, so the lines examined belong to the upload and
        // not to the download further down.
        LogCapture log(QsLogging::Trace);
        EXPECT_FALSE(curl.ftpUpload(source, remote, user, password, errCode, errText));
        // Filtering by the remote address as well makes sure the failure line names the target.
        EXPECT_EQ(
            log.matching(QStringLiteral("PCurl::ftpUpload，文件上传失败：")).filter(remote).size(),
            1);
        // The status report: video module, the address text, status 7.
        EXPECT_EQ(log.matching(QStringLiteral("sendToBreathLight,businessType:"))
                      .filter(QStringLiteral("FTP IP地址设置有误，请正确输入"))
                      .filter(QStringLiteral("status:"))
                      .size(),
                  1);
        // Goes through the captured lines at Trace level, so the password must not show up even in
        // the most detailed output.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
    EXPECT_EQ(errCode, QStringLiteral("7"));
    EXPECT_EQ(errText, QStringLiteral("CURLE_COULDNT_CONNECT"));

    // The download creates its local folder, parents included, before the transfer.
    QString target = dir.filePath(QStringLiteral("a/b/c/download.txt"));
    QString remoteFile = base + QStringLiteral("download.txt");
    QString userPwd = QStringLiteral("user:secret");
    // Cleared because the upload left the same values here; otherwise the checks after the
    // download could pass on old text.
    errCode.clear();
    errText.clear();
    EXPECT_FALSE(curl.ftpDownload(target, remoteFile, userPwd, errCode, errText));
    EXPECT_EQ(errCode, QStringLiteral("7"));
    EXPECT_EQ(errText, QStringLiteral("CURLE_COULDNT_CONNECT"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("a/b/c"))).exists());
}

// One handle serves every call: nothing of one call may leak into the next.
TEST_F(PCurlTest, ReusedHandleStartsEveryCallAfresh)
{
    server.setReply("/any", TestHttpReply::text(200, "ok"));
    QString response;

    // FTP credentials of an earlier upload are not sent to a web server.
    ClosedPort closed;
    QString source = dir.filePath(QStringLiteral("u.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload");
    }
    QString remote = QStringLiteral("ftp://127.0.0.1:%1/u.txt").arg(closed.port());
    QString user = QStringLiteral("user");
    QString password = QStringLiteral("secret");
    QString errCode, errText;
    // The upload fails to connect, but by then the handle has been given credentials and upload
    // settings, which is the state the following GET must not inherit.
    EXPECT_FALSE(curl.ftpUpload(source, remote, user, password, errCode, errText));
    EXPECT_EQ(curl.get(server.url("/any"), response, 5), CURLE_OK);
    TestHttpRequest request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // A leftover upload setting could show as a request body or a method other than GET.
    EXPECT_TRUE(request.body.isEmpty());

    // A long POST body, then a download whose body is shorter: only the short body goes out.
    EXPECT_EQ(curl.post(server.url("/any"), QStringLiteral("Content-Type:application/json"),
                        QString(4000, QLatin1Char('x')), response),
              CURLE_OK);
    // Called for its side effect: it checks and removes the long POST, so the next onlyRequest()
    // finds one request and not two.
    onlyRequest();
    const QString path = dir.filePath(QStringLiteral("d.bin"));
    EXPECT_TRUE(
        curl.httpDownload(path, server.url("/any"), QStringLiteral("{}"), errCode, errText, true));
    request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("POST"));
    // A body length left over from the 4000-character POST would make this differ from the two
    // bytes given.
    EXPECT_EQ(request.body, QByteArray("{}"));

    // After POSTs, a GET is a plain GET without the header list of before.
    EXPECT_EQ(curl.get(server.url("/any"), response, 5), CURLE_OK);
    request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_TRUE(request.body.isEmpty());

    // A download without the post flag after one with it.
    EXPECT_TRUE(curl.httpDownload(path, server.url("/any"), QString(), errCode, errText, false));
    request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
}

// libcurl is loaded at the first transfer, not with the program nor with a PCurl object; a
// library that cannot be loaded is reported by one Error line and every transfer fails without a
// handle. Each case in a probe process of its own (CurlProbe.cpp), two transfers, the search
// path taken as given.
TEST_F(PCurlTest, LibraryIsLoadedAtTheFirstTransferOrReportedOnce)
{
    server.setReply("/page", TestHttpReply::text(200, "hello"));
    ASSERT_TRUE(QFile(dir.filePath("libcurl.so.4")).open(QIODevice::WriteOnly));
    struct Case
    {
        const char *name;
        QString searchPath; // LD_LIBRARY_PATH; the installed library when empty
        QString result; // of each transfer
        const char *mappedAfter;
        QString reason; // of the one Error line; none when empty
    };
    const Case cases[] = {
        { "installed library", QString(), "result: 0 hello", "mapped: yes", QString() },
        { "a file that is no library", dir.path(), "result: 2 ", "mapped: no",
          dir.filePath("libcurl.so.4") + ": file too short" },
        { "a library without the entry points", CURL_STUB_DIR, "result: 2 ", "mapped: no",
          "libcurl.so.4 has no curl_global_init" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!c.searchPath.isEmpty())
            env.insert("LD_LIBRARY_PATH", c.searchPath);
        probe.setProcessEnvironment(env);
        probe.start(CURL_PROBE_PATH, { server.url("/page") });
        ASSERT_TRUE(probe.waitForFinished(60000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
        const QString all = out.join('\n');
        EXPECT_EQ(out.filter(QRegularExpression("^(mapped|result): ")),
                  QStringList({ "mapped: no", c.result, c.result, c.mappedAfter }))
            << all.toStdString();
        const QStringList reports = out.filter("libcurl could not be loaded");
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty()) << all.toStdString();
            EXPECT_EQ(server.requestCount(), 2);
        } else {
            ASSERT_EQ(reports.size(), 1) << all.toStdString();
            EXPECT_TRUE(reports[0].startsWith("log: ERROR")) << reports[0].toStdString();
            EXPECT_TRUE(reports[0].contains(c.reason)) << reports[0].toStdString();
            EXPECT_EQ(server.requestCount(), 0);
        }
        server.clearRequests();
    }
}

// Needs no server or PCurl object, since enum_to_QString() is static. The cases cover both sides
// of a gap (50 and 52 have names, 51 does not) and values past either end (-1 and 93), which give
// "INVALID ENUM".
TEST(PCurlNames, FixedTable)
{
    const QPair<int, const char *> cases[] = {
        { 0, "CURLE_OK" },
        { 7, "CURLE_COULDNT_CONNECT" },
        { 28, "CURLE_OPERATION_TIMEDOUT" },
        { 50, "CURLE_OBSOLETE50" },
        { 51, "INVALID ENUM" },
        { 52, "CURLE_GOT_NOTHING" },
        { 62, "CURLE_LDAP_INVALID_URL" },
        { 67, "CURLE_LOGIN_DENIED" },
        { 92, "CURLE_HTTP2_STREAM" },
        { 93, "INVALID ENUM" },
        { -1, "INVALID ENUM" },
    };
    // The number is added to the failure message, because several cases share the same expected
    // text.
    for (const auto &c : cases)
        EXPECT_EQ(PCurl::enum_to_QString(static_cast<CURLcode>(c.first)),
                  QString::fromLatin1(c.second))
            << c.first;
}

} // namespace
