// The bare program the main program's start-up is measured against: one QQuickView holding a
// QML WebEngineView on the URL given as the argument. Prints "LOADED <ms>" on its standard output
// when the first load has succeeded (milliseconds since the process started), then keeps running
// until it is terminated.
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtWebEngine/QtWebEngine>

#include <cstdio>

class LoadProbe : public QObject
{
    Q_OBJECT
public:
    bool printed = false;
    Q_INVOKABLE void done(int status)
    {
        if (status != 2 || printed)
            return;
        printed = true;
        std::printf("LOADED\n");
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngine::initialize();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString qml = dir.filePath("view.qml");
    {
        QFile f(qml);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("import QtQuick 2.15\nimport QtWebEngine 1.10\n"
                "WebEngineView { onLoadingChanged: probe.done(loadRequest.status) }\n");
    }
    QQuickView view;
    LoadProbe probe;
    view.engine()->rootContext()->setContextProperty("probe", &probe);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(qml));
    view.resize(1270, 728);
    view.show();
    view.rootObject()->setProperty("url", QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}

#include "BareWebView.moc"
