/*
 * Records what the main window under test emits and stands in for the program at the other end of
 * its pipe. Log lines and usage records arrive through process-wide callbacks, collect in globals
 * under one lock and are read back as copies. A local server cuts the incoming bytes into frames
 * and keeps their texts. The fixture saves the pipe settings, points them at this server, and
 * builds the window only when a test calls build(); teardown undoes this in reverse.
 */
#include "MainWindowTestSupport.h"

namespace alttest {

namespace {

// Guards both lists below, since the callbacks may run on a thread other than the one reading the
// results.
QMutex g_lock;
QStringList g_lines;
QList<Pairs> g_records;

void collectLine(const QString &message, QsLogging::Level)
{
    QMutexLocker locker(&g_lock);
    g_lines << message;
}

// Copies the pairs by their explicit lengths, so the strings need no terminating zero. With keys
// a, b, action, c the search stops at index 2 and the stored record is action, c; without either
// own key the whole record is kept.
int32_t collectRecord(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                      const char *const *values, const size_t *valueLengths, int)
{
    Pairs pairs;
    for (int i = 0; i < pairCount; ++i)
        pairs << qMakePair(QString::fromUtf8(keys[i], int(keyLengths[i])),
                           QString::fromUtf8(values[i], int(valueLengths[i])));
    // The record's own pairs start at its first own key.
    int own = -1;
    for (int i = 0; i < pairs.size() && own < 0; ++i)
        if (pairs[i].first == QLatin1String("action")
            || pairs[i].first == QLatin1String("businessType"))
            own = i;
    QMutexLocker locker(&g_lock);
    g_records << (own < 0 ? pairs : pairs.mid(own));
    return 0;
}

} // namespace

void LogLines::install()
{
    // The static initialiser runs once per process. Adding the destination again for each test
    // would store every line several times.
    static const bool installed = [] {
        QsLogging::Logger &logger = QsLogging::Logger::instance();
        logger.setLoggingLevel(QsLogging::Trace);
        logger.addDestination(QsLogging::DestinationFactory::MakeFunctorDestination(&collectLine));
        return true;
    }();
    Q_UNUSED(installed);
}

void LogLines::clear()
{
    QMutexLocker locker(&g_lock);
    g_lines.clear();
}

QStringList LogLines::all()
{
    QMutexLocker locker(&g_lock);
    return g_lines;
}

QStringList LogLines::containing(const QString &text)
{
    return all().filter(text);
}

void Records::install()
{
    PKruLogger::setPostFunction(&collectRecord);
}

void Records::clear()
{
    QMutexLocker locker(&g_lock);
    g_records.clear();
}

QList<Pairs> Records::all()
{
    QMutexLocker locker(&g_lock);
    return g_records;
}

QList<Pairs> Records::withAction(const QString &action)
{
    QList<Pairs> found;
    for (const Pairs &record : all())
        if (value(record, QStringLiteral("action")) == action)
            found << record;
    return found;
}

// Returns the first match if a key repeats, and a null string if it is absent.
QString Records::value(const Pairs &record, const QString &key)
{
    for (const auto &pair : record)
        if (pair.first == key)
            return pair.second;
    return QString();
}

FakeCompanion::FakeCompanion() : m_server(new QLocalServer)
{
    m_path = m_dir.path() + QStringLiteral("/Varlo");
    m_server->listen(m_path);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            return;
        m_client = socket;
        QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
            m_buffer += socket->readAll();
            // One read may hold several frames or part of one. From 02 'a' 'b' 03 02 'c' the loop
            // takes "ab", removes four bytes, and leaves 02 'c' for the next read. Bytes ahead of
            // a start mark go with that frame.
            for (;;) {
                const int start = m_buffer.indexOf('\x02');
                const int end = m_buffer.indexOf('\x03', start + 1);
                if (start < 0 || end < 0)
                    break;
                m_messages << QString::fromUtf8(m_buffer.mid(start + 1, end - start - 1));
                m_buffer.remove(0, end + 1);
            }
        });
    });
}

FakeCompanion::~FakeCompanion()
{
    if (m_client)
        m_client->abort();
    m_server->close();
}

bool FakeCompanion::waitForClient(int timeoutMs)
{
    return tevtest::waitUntil([this] { return !m_client.isNull(); }, timeoutMs);
}

QStringList FakeCompanion::messages()
{
    return m_messages;
}

bool FakeCompanion::waitForMessages(int count, int timeoutMs)
{
    return tevtest::waitUntil([this, count] { return m_messages.size() >= count; }, timeoutMs);
}

void FakeCompanion::send(const QString &text)
{
    // Without a connected client the text is dropped silently, so wait for the client first.
    if (m_client)
        m_client->write('\x02' + text.toUtf8() + '\x03');
}

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation)
        + QStringLiteral("/TevConfig.ini");
}

void writeSetting(const QString &key, const QVariant &value)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void clearSettings()
{
    QFile::remove(settingsPath());
}

void MainWindowFixture::SetUp()
{
    LogLines::install();
    Records::install();
    clearSettings();
    PConfigUtility::CONFIG_FILEPATH.clear();
    // Saved before being overwritten, because these statics outlive the test.
    savedReconnect = PIpcPipeModule::ReconnectTimeInterval;
    savedServerName = PIpcPipeModule::ServerName;
    PIpcPipeModule::ReconnectTimeInterval = 200;
    companion.reset(new FakeCompanion);
    PIpcPipeModule::ServerName = companion->path();
    warehouseServer().clearRequests();
    LogLines::clear();
    Records::clear();
}

void MainWindowFixture::build()
{
    window.reset(new MainWindow(nullptr));
    window->show();
    // A failed assertion leaves only build(); the calling test goes on unless it checks for the
    // failure.
    ASSERT_TRUE(companion->waitForClient());
}

void MainWindowFixture::TearDown()
{
    if (window) {
        // The tool windows must be listed while the main window still exists, and are deleted
        // after it.
        const QList<QWidget *> tools = MainWindowTestAccess::toolWindows(*window);
        window.reset();
        qDeleteAll(tools);
    }
    companion.reset();
    PIpcPipeModule::ServerName = savedServerName;
    PIpcPipeModule::ReconnectTimeInterval = savedReconnect;
    clearSettings();
    // Runs pending deleteLater() calls now, so that no object of this test lingers into the next
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace alttest
