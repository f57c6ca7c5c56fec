#include "QCefViewRenderApp.h"

#include "PDeviceProperties.h"
#include "PUtil.h"
#include "QsLog.h"

#include "include/cef_values.h"

#include <QByteArray>
#include <QString>
#include <QSysInfo>
#include <QVariantMap>

namespace {

// `value` as the body of a single-quoted JavaScript string literal.
QString jsStringBody(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const ushort u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

} // namespace

QCefViewRenderApp::QCefViewRenderApp() = default;

QCefViewRenderApp::~QCefViewRenderApp() = default;

CefRefPtr<CefRenderProcessHandler> QCefViewRenderApp::GetRenderProcessHandler()
{
    return this;
}

void QCefViewRenderApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info)
{
    CefRefPtr<CefDictionaryValue> found
        = extra_info && extra_info->GetType(0) == VTYPE_DICTIONARY ? extra_info->GetDictionary(0)
                                                                   : nullptr;
    CefDictionaryValue::KeyList keys;
    if (!found || !found->GetKeys(keys))
        return;
    QVariantMap properties;
    for (const CefString &key : keys)
        properties.insert(key.toQString(), found->GetString(key).toQString());
    PDeviceProperties::adopt(properties);
}

void QCefViewRenderApp::OnWebKitInitialized()
{
    m_v8Handler = new QCefV8Handler();

    CefRegisterExtension("v8/VarloDevice", CefString(buildDeviceCode()), m_v8Handler);
    CefRegisterExtension("v8/warehouseHook", CefString(buildWarehouseHookCode()), m_v8Handler);
    CefRegisterExtension("v8/VarloDeviceApi", CefString(buildToskDeviceApi()), m_v8Handler);
    CefRegisterExtension("v8/varloWmsApi", CefString(buildWmsCode()), m_v8Handler);
}

void QCefViewRenderApp::OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context>)
{
}

void QCefViewRenderApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                          CefRefPtr<CefV8Context>)
{
}

bool QCefViewRenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message)
{
    const QString name = message->GetName().toQString();
    QLOG_TRACE() << "OnProcessMessageReceived";
    QLOG_TRACE() << "message_name: " << name;

    if (name == QLatin1String("CallbackFunc")) {
        if (m_v8Handler)
            return m_v8Handler->pocessCallback(browser, source_process, message);
        QLOG_TRACE() << "m_v8Handler is null,message_name=" << name;
        return false;
    }
    if (name == QLatin1String("UserId")) {
        const QString value = message->GetArgumentList()->GetString(1).toQString();
        QLOG_TRACE() << "UserId" << value;
        if (m_v8Handler) {
            const QByteArray decoded = QByteArray::fromBase64(value.toLatin1());
            m_v8Handler->setUserId(QString::fromLocal8Bit(decoded.constData()));
        }
        return false;
    }
    return false;
}

std::string QCefViewRenderApp::buildDeviceCode()
{
    const QString tevVersion = PUtil::instance()->getEnv(QStringLiteral("TEV_VERSION"));
    const QString yoma = PUtil::instance()->getEnv(QStringLiteral("YOMA"));
    const QString yomaUrl = PUtil::instance()->getEnv(QStringLiteral("YOMA_URL"));
    const QString browserVersion = PUtil::instance()->getEnv(QStringLiteral("BROWSER_VERSION"));
    const QString warehouseId = PDeviceProperties::instance()->getWarehouseId();
    const QString arch = QSysInfo::currentCpuArchitecture();
    const QString osVersion = QSysInfo::productType() + QLatin1Char(' ')
        + QSysInfo::productVersion() + QLatin1Char(' ') + QSysInfo::kernelVersion();

    const std::pair<const char *, const QString *> properties[] = {
        { "  VarloDevice.VarloVersion = ", &tevVersion },
        { "  VarloDevice.browserVersion = ", &browserVersion },
        { "  VarloDevice.yomaUrl = ", &yomaUrl },
        { "  VarloDevice.yoma = ", &yoma },
        { "  VarloDevice.osVersion = ", &osVersion },
        { "  VarloDevice.arch = ", &arch },
        { "  VarloDevice.warehouseId = ", &warehouseId },
    };

    QString code
        = QStringLiteral("var VarloDevice;if (!VarloDevice)  VarloDevice = {};(function() {");
    for (const auto &property : properties) {
        code += QLatin1String(property.first);
        code += QLatin1Char('\'') + jsStringBody(*property.second) + QLatin1String("';");
    }
    code += QLatin1String("  VarloDevice.getContextInfo = ");
    code += QLatin1String(
        "function() {    native function getDeviceInfo();    return getDeviceInfo();  };");
    code += QLatin1String("})();");
    return code.toUtf8().toStdString();
}

std::string QCefViewRenderApp::buildWarehouseHookCode()
{
    return "var warehouseHook;if (!warehouseHook)  warehouseHook = {};(function() {"
           "    warehouseHook.questionBeforeHook = function(qstr) {"
           "    native function questionBeforeHook();    return questionBeforeHook(qstr);"
           "  };})();";
}

std::string QCefViewRenderApp::buildToskDeviceApi()
{
    return "var VarloDeviceApi;if (!VarloDeviceApi)(function() {  VarloDeviceApi = {};"
           "  VarloDeviceApi.screenCapture = function(qstr) {"
           "    native function screenCapture();    return screenCapture(qstr);  };"
           "  VarloDeviceApi.screenCaptureByTitle = function(qstr) {"
           "    native function screenCaptureByTitle();"
           "    return screenCaptureByTitle(qstr);  };"
           "  VarloDeviceApi.fixVideo = function(mp4File, fileFixed) {"
           "    native function fixVideo();    return fixVideo(mp4File, fileFixed);  };"
           "  VarloDeviceApi.explorer = function(obj) {    native function explorer();"
           "    return explorer(obj);  };"
           "  VarloDeviceApi.selectFile = function(title, filter) {"
           "    native function selectFile();    return selectFile(title, filter);  };"
           "  VarloDeviceApi.getTicketImage = function() {"
           "    native function getTicketImage();    return getTicketImage();  };"
           "  VarloDeviceApi.getContextInfo = function() {"
           "    native function getContextInfo();    return getContextInfo();  };})();";
}

std::string QCefViewRenderApp::buildWmsCode()
{
    return "var varloWmsApi;if (!varloWmsApi)  varloWmsApi = {};(function() {"
           "    varloWmsApi.getUserId = function() {    native function getWmsUserId();"
           "    return getWmsUserId();  };})();";
}
