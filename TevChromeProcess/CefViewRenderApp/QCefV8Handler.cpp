#include "QCefV8Handler.h"

#include "PDeviceUtil.h"
#include "PExternalTool.h"
#include "PInstallSettings.h"
#include "PScreenCapture.h"
#include "PVideoFileRepair.h"
#include "QsLog.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

const char kNotImplemented[] = "not implement function";

bool isOneString(const CefV8ValueList &arguments)
{
    return arguments.size() == 1 && arguments[0]->IsString();
}

bool isTwoStrings(const CefV8ValueList &arguments)
{
    return arguments.size() == 2 && arguments[0]->IsString() && arguments[1]->IsString();
}

QString textOf(const CefRefPtr<CefV8Value> &value)
{
    return value->GetStringValue().toQString();
}

} // namespace

QCefV8Handler::QCefV8Handler() = default;

QCefV8Handler::~QCefV8Handler() = default;

bool QCefV8Handler::Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                            const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &result,
                            CefString &exception)
{
    const QString function = name.toQString();
    bool served = false;
    if (function == QLatin1String("setMessageCallback")) {
        served = setMessageCallback(arguments);
    } else if (function == QLatin1String("sendMessage")) {
        served = sendMessage(name, arguments);
    } else if (function == QLatin1String("getDeviceInfo")) {
        served = getDeviceInfo(result);
    } else if (function == QLatin1String("getContextInfo")) {
        served = getDeviceContext(result);
    } else if (function == QLatin1String("questionBeforeHook")) {
        if (isOneString(arguments)) {
            QLOG_TRACE() << "question" << textOf(arguments[0]);
            served = getDeviceContext(result);
        }
    } else if (function == QLatin1String("screenCapture")) {
        served = screenCapture(result);
    } else if (function == QLatin1String("screenCaptureByTitle")) {
        served = screenCaptureByTitle(result, arguments);
    } else if (function == QLatin1String("getWmsUserId")) {
        result = CefV8Value::CreateString(CefString(m_userId));
        served = true;
    } else if (function == QLatin1String("getTicketImage")) {
        served = getTicketImage(result);
    } else if (function == QLatin1String("fixVideo")) {
        served = fixVideo(result, arguments);
    } else if (function == QLatin1String("explorer")) {
        served = explorer(arguments);
    } else if (function == QLatin1String("selectFile")) {
        served = selectFile(result, arguments);
    }

    if (!served) {
        QLOG_TRACE() << function;
        exception = kNotImplemented;
        return false;
    }
    return true;
}

bool QCefV8Handler::getDeviceInfo(CefRefPtr<CefV8Value> &result)
{
    result = CefV8Value::CreateString(CefString(PDeviceUtil::getDeviceInfo()));
    return true;
}

bool QCefV8Handler::getDeviceContext(CefRefPtr<CefV8Value> &result)
{
    QVariantMap context = PDeviceUtil::getDeviceInfoStruct();
    QVariantMap auth;
    auth.insert(QStringLiteral("userId"), m_userId.isNull() ? QStringLiteral("") : m_userId);
    context.insert(QStringLiteral("authInfo"), auth);

    const QJsonDocument document = QJsonDocument::fromVariant(context);
    if (document.isNull())
        return false;
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    qDebug().noquote() << text;
    result = CefV8Value::CreateString(CefString(text));
    return true;
}

bool QCefV8Handler::screenCapture(CefRefPtr<CefV8Value> &result)
{
    result = CefV8Value::CreateString(CefString(PScreenCapture::captureScreen()));
    return true;
}

bool QCefV8Handler::screenCapture(CefRefPtr<CefV8Value> &result, const QString &title)
{
    result = CefV8Value::CreateString(CefString(PScreenCapture::captureScreen(title)));
    return true;
}

bool QCefV8Handler::screenCaptureByTitle(CefRefPtr<CefV8Value> &result,
                                         const CefV8ValueList &arguments)
{
    if (!isOneString(arguments))
        return false;
    const QString title = arguments[0]->GetStringValue().toQString();
    return screenCapture(result, title);
}

void QCefV8Handler::setUserId(const QString &id)
{
    m_userId = id;
}

bool QCefV8Handler::getTicketImage(CefRefPtr<CefV8Value> &result)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/snapshot.png");
    // A missing, half-written or corrupt file is a failure, not an empty picture.
    QImage image;
    if (!QFileInfo(path).isFile() || !image.load(path, "png") || image.isNull())
        return false;
    QPixmap pixmap = QPixmap::fromImage(image);
    const QString text = PScreenCapture::toBase64(pixmap);
    if (text.isEmpty())
        return false;
    QLOG_TRACE() << "getTicketImage" << text;
    result = CefV8Value::CreateString(CefString(text));
    return true;
}

bool QCefV8Handler::explorer(const CefV8ValueList &arguments)
{
    if (!isOneString(arguments))
        return false;
    // Only an existing local file or folder, named by its absolute path, is ever handed on
    // (":/" resource paths count as absolute but are no local files).
    const QString path = textOf(arguments[0]);
    const QFileInfo target(path);
    if (!QDir::isAbsolutePath(path) || !target.isNativePath() || path.startsWith(QLatin1Char('-'))
        || !(target.isFile() || target.isDir()))
        return true;
    const QString program
        = PExternalTool::fromSetting(PInstallKeys::ExplorerProgram, QStringLiteral("explorer"));
    if (program.isEmpty())
        return true;
    QProcess process;
    process.setProgram(program);
    process.setArguments({ path });
    process.setStandardInputFile(QProcess::nullDevice());
    process.startDetached();
    return true;
}

bool QCefV8Handler::selectFile(CefRefPtr<CefV8Value> &result, const CefV8ValueList &arguments)
{
    if (!isTwoStrings(arguments))
        return false;
    const QString file = QFileDialog::getOpenFileName(nullptr, textOf(arguments[0]), QString(),
                                                      textOf(arguments[1]));
    result = CefV8Value::CreateString(CefString(file));
    return true;
}

bool QCefV8Handler::fixVideo(CefRefPtr<CefV8Value> &result, const CefV8ValueList &arguments)
{
    if (!isTwoStrings(arguments))
        return false;
    result = CefV8Value::CreateBool(doVideoFileRepair(textOf(arguments[0]), textOf(arguments[1])));
    return true;
}

bool QCefV8Handler::doVideoFileRepair(QString mp4File, QString fileFixed)
{
    return PVideoFileRepair(PVideoFileRepair::installedTools()).repair(mp4File, fileFixed);
}

void QCefV8Handler::doRepairToolCopy(QString model, QString workFolder)
{
    PVideoFileRepair(PVideoFileRepair::installedTools()).copyRepairTools(model, workFolder);
}
