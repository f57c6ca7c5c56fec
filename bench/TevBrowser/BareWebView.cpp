// The bare programs the main program is measured against: one QQuickView holding a QML
// WebEngineView on the URL given as the first argument. Prints "LOADED" on its standard output
// when the first load has succeeded, then keeps running until it is terminated.
// The optional second argument says where the pages that the page opens (window.open) go:
//   tabs:    into the same window, as WebEngineViews stacked over the page (the newest shown,
//            the others hidden like tabs in the background);
//   windows: each into a QQuickView of its own, a native child window of the first view.
// Without it such pages are not opened. Like the main program's tabs, an opened page is a new
// view on the requested URL, without an opener (so with a renderer of its own); a page with one
// history entry closes itself with window.close().
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtWebEngine/QtWebEngine>

#include <cstdio>

namespace {

const char kViewQml[] = R"QML(
import QtQuick 2.15
import QtWebEngine 1.10
Item {
    id: root
    property url url
    property var tabs: []
    function showLast() {
        for (var i = 0; i < tabs.length; ++i)
            tabs[i].visible = i === tabs.length - 1
        home.visible = tabs.length === 0
    }
    function open(request) {
        if (probe.mode === "windows") {
            probe.newWindow().url = request.requestedUrl
            return
        }
        tabs.push(tab.createObject(root, { url: request.requestedUrl }))
        showLast()
    }
    function close(view) {
        tabs.splice(tabs.indexOf(view), 1)
        showLast()
        view.destroy()
    }
    Component {
        id: tab
        WebEngineView {
            id: view
            anchors.fill: parent
            onNewViewRequested: root.open(request)
            onWindowCloseRequested: root.close(view)
        }
    }
    WebEngineView {
        id: home
        anchors.fill: parent
        url: root.url
        onLoadingChanged: probe.done(loadRequest.status)
        onNewViewRequested: if (probe.mode !== "") root.open(request)
    }
}
)QML";

const char kWindowQml[] = R"QML(
import QtQuick 2.15
import QtWebEngine 1.10
WebEngineView {
    id: page
    onNewViewRequested: probe.newWindow().url = request.requestedUrl
    onWindowCloseRequested: probe.closeWindow(page)
}
)QML";

} // namespace

class LoadProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode MEMBER mode CONSTANT)
public:
    QString mode;
    QQuickView *main = nullptr;
    QUrl windowQml;
    bool printed = false;

    Q_INVOKABLE void done(int status)
    {
        if (status != 2 || printed)
            return;
        printed = true;
        std::printf("LOADED\n");
        std::fflush(stdout);
    }

    // A native child window of the main view for one opened page; returns its WebEngineView.
    Q_INVOKABLE QObject *newWindow()
    {
        auto *view = new QQuickView(main->engine(), main);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(windowQml);
        view->setGeometry(0, 0, main->width(), main->height());
        view->show();
        return view->rootObject();
    }

    Q_INVOKABLE void closeWindow(QObject *page)
    {
        for (QObject *child : main->children()) {
            auto *view = qobject_cast<QQuickView *>(child);
            if (view && view->rootObject() == page)
                view->deleteLater();
        }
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
    const QString windowQml = dir.filePath("window.qml");
    for (const auto &file : { std::make_pair(qml, kViewQml), std::make_pair(windowQml, kWindowQml) }) {
        QFile f(file.first);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(file.second);
    }
    QQuickView view;
    LoadProbe probe;
    probe.mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    probe.main = &view;
    probe.windowQml = QUrl::fromLocalFile(windowQml);
    view.engine()->rootContext()->setContextProperty("probe", &probe);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(qml));
    view.resize(1270, 728);
    view.show();
    view.rootObject()->setProperty("url", QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}

#include "BareWebView.moc"
