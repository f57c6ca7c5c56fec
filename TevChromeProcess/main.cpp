// The program the browser engine starts for each of its child processes.

#include "PInstallSettings.h"
#include "QCefViewRenderApp.h"
#include "QsLog.h"

#include "include/cef_app.h"
#include "include/wrapper/cef_library_loader.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    auto application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));
    QCoreApplication::setOrganizationName(QStringLiteral("mendra"));
    QCoreApplication::setOrganizationDomain(
        PInstallSettings::value(QString::fromLatin1(PInstallKeys::OrganizationDomain)));

    // Load() must succeed before any CEF call below. On failure the process ends with 1 and
    // releases the loader before the application, as the normal exit does.
    auto loader = std::make_unique<CefScopedLibraryLoader>();
    if (!loader->Load(true)) {
        loader.reset();
        application.reset();
        return 1;
    }

    CefRefPtr<QCefViewRenderApp> renderApp(new QCefViewRenderApp());
    const CefMainArgs mainArgs(argc, argv);
    const int result = CefExecuteProcess(mainArgs, renderApp, nullptr);
    // CefExecuteProcess returns at once with -1 when the command line names no child process type;
    // that becomes exit code 0.
    const int exitCode = result < 0 ? 0 : result;
    QLOG_TRACE() << "cef render exit " << result;

    // Drop this reference while the CEF library is still loaded.
    renderApp = nullptr;
    loader.reset();
    application.reset();
    return exitCode;
}
