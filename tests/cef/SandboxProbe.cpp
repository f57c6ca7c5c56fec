// Starts the engine as the program does (no_sandbox set), loads one page and reports the
// seccomp mode of each of its page renderer processes: "renderers=<n> seccomp=<mode>,...".

#include "EventWait.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/tev_engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>

#include <unistd.h>

namespace {

class Client : public CefClient, public CefLoadHandler
{
public:
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
    bool loaded = false;
    IMPLEMENT_REFCOUNTING(Client);
};

QByteArray field(const QString &statusFile, const QByteArray &name)
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

// Whether pid descends from ancestor.
bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        pid = field(QStringLiteral("/proc/%1/status").arg(pid), "PPid").toLongLong();
        if (pid == ancestor)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    CefPrepareEngine();
    QApplication app(argc, argv);
    CefSettings settings;
    settings.no_sandbox = 1;
    if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr))
        return 2;
    CefRefPtr<Client> client = new Client;
    CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(),
                                  "data:text/html,<html><body>sandboxed</body></html>",
                                  CefBrowserSettings(), nullptr);
    if (!tevtest::loopUntil([&] { return client->loaded; }, 30000)) {
        std::fprintf(stderr, "probe: the page did not load\n");
        return 3;
    }
    // Renderers are forked by the zygote without a new command line: the processes under the
    // sandboxed zygote (not "--no-zygote-sandbox") that carry its command line and have no
    // children of their own (the zygote's own helpers in the sandbox do).
    auto commandLine = [](qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QMap<qint64, qint64> parents;
    QMap<qint64, QByteArray> commandLines;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !descendsFrom(pid, getpid()))
            continue;
        parents[pid] = field(QStringLiteral("/proc/%1/status").arg(pid), "PPid").toLongLong();
        commandLines[pid] = commandLine(pid);
    }
    const QList<qint64> parentIds = parents.values();
    QStringList modes;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        const QByteArray &own = commandLines[it.key()];
        const bool forked = own.contains("--type=zygote") && !own.contains("--no-zygote-sandbox")
            && commandLines.value(it.value()).contains("--type=zygote")
            && !parentIds.contains(it.key());
        if (own.contains("--type=renderer") || forked)
            modes << QString::fromLatin1(
                field(QStringLiteral("/proc/%1/status").arg(it.key()), "Seccomp"));
    }
    std::printf("renderers=%d seccomp=%s\n", int(modes.size()), qPrintable(modes.join(',')));
    std::fflush(stdout);
    CefShutdown();
    return 0;
}
