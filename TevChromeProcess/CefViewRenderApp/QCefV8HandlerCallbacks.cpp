#include "QCefV8Handler.h"

#include "QsLog.h"

#include <QString>

void setList(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list)
{
    const int length = array->GetArrayLength();
    if (length == 0)
        return;
    list->SetSize(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const CefRefPtr<CefV8Value> value = array->GetValue(i);
        const size_t index = static_cast<size_t>(i);
        if (value->IsArray()) {
            CefRefPtr<CefListValue> nested = CefListValue::Create();
            setList(value, nested);
            list->SetList(index, nested);
        } else if (value->IsString()) {
            list->SetString(index, value->GetStringValue());
        } else if (value->IsBool()) {
            list->SetBool(index, value->GetBoolValue());
        } else if (value->IsInt()) {
            list->SetInt(index, value->GetIntValue());
        } else if (value->IsDouble()) {
            list->SetDouble(index, value->GetDoubleValue());
        }
    }
}

void setList(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array)
{
    const int size = static_cast<int>(list->GetSize());
    if (size < 1)
        return;
    for (int i = 0; i < size; ++i) {
        const size_t index = static_cast<size_t>(i);
        CefRefPtr<CefV8Value> value;
        switch (list->GetType(index)) {
        case VTYPE_BOOL:
            value = CefV8Value::CreateBool(list->GetBool(index));
            break;
        case VTYPE_INT:
            value = CefV8Value::CreateInt(list->GetInt(index));
            break;
        case VTYPE_DOUBLE:
            value = CefV8Value::CreateDouble(list->GetDouble(index));
            break;
        case VTYPE_STRING:
            value = CefV8Value::CreateString(list->GetString(index));
            break;
        case VTYPE_LIST: {
            const CefRefPtr<CefListValue> nested = list->GetList(index);
            value = CefV8Value::CreateArray(static_cast<int>(nested->GetSize()));
            setList(nested, value);
            break;
        }
        default:
            value = CefV8Value::CreateNull();
        }
        array->SetValue(i, value);
    }
}

bool QCefV8Handler::setMessageCallback(const CefV8ValueList &arguments)
{
    if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
        QLOG_TRACE() << "input param incorrect";
        return false;
    }
    const std::string messageName = arguments[0]->GetStringValue().ToString();
    const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (!browser)
        return false;
    // The first registration of a name in a browser wins.
    callback_map.insert({ { messageName, browser->GetIdentifier() }, { context, arguments[1] } });
    QLOG_TRACE() << "setMessageCallback,message_name=" << QString::fromStdString(messageName);
    return true;
}

bool QCefV8Handler::sendMessage(const CefString &name, const CefV8ValueList &arguments)
{
    if (arguments.empty() || arguments.size() > 2 || !arguments[0]->IsString())
        return false;
    const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (!browser || name.empty())
        return false;

    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    if (arguments.size() == 2 && arguments[1]->IsArray())
        setList(arguments[1], list);
    if (list->GetSize() != 3) {
        QLOG_TRACE() << QStringLiteral("param size: %1,Funcname:").arg(list->GetSize())
                     << name.toQString();
        return false;
    }
    browser->SendProcessMessage(PID_BROWSER, message);
    QLOG_TRACE() << "SendProcessMessage to PID_BROWSER,name=" << name.toQString();
    return true;
}

bool QCefV8Handler::pocessCallback(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                   CefRefPtr<CefProcessMessage> message)
{
    if (callback_map.empty()) {
        QLOG_TRACE() << "callback_map is empty";
        return false;
    }
    if (!browser)
        return false;
    const std::string messageName = message->GetName().ToString();
    const auto entry = callback_map.find({ messageName, browser->GetIdentifier() });
    if (entry == callback_map.end())
        return false;
    const CefRefPtr<CefV8Context> context = entry->second.first;
    const CefRefPtr<CefV8Value> function = entry->second.second;
    // The page that registered the function may be gone.
    if (!context->IsValid())
        return false;

    context->Enter();
    const CefRefPtr<CefListValue> list = message->GetArgumentList();
    CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
    setList(list, array);
    const CefV8ValueList callArguments{ CefV8Value::CreateString(messageName), array };
    const CefRefPtr<CefV8Value> answer = function->ExecuteFunction(nullptr, callArguments);
    bool result = false;
    if (answer)
        result = answer->IsBool() && answer->GetBoolValue();
    else
        QLOG_TRACE() << "ExecuteFunction return null,message_name="
                     << QString::fromStdString(messageName);
    context->Exit();
    return result;
}
