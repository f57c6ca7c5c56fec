// The test renderer program: runs TestRendererApp in a renderer process.

#include "TestRendererApp.h"

#include <QCoreApplication>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Lets tests act before the renderer reaches the channel.
    QThread::msleep(qEnvironmentVariableIntValue("TEST_RENDERER_START_DELAY_MS"));
    CefRefPtr<TestRendererApp> rendererApp = new TestRendererApp;
    const int code = CefExecuteProcess(CefMainArgs(argc, argv), rendererApp, nullptr);
    return code < 0 ? 0 : code;
}
