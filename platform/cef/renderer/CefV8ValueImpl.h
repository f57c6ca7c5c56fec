/*
 * Declares a CefV8Value that stores its content itself: m_kind, fixed at construction, says which
 * of the other fields counts, and the typed getters test it before they answer. Renderer code that
 * knows the concrete type can use kind(), text() and elements() directly, while other code goes
 * through the virtual interface. There is no locking, so a value that is changed while threads
 * share it needs ordering from outside.
 */
#pragma once

// Renderer-side JavaScript values: copies of what a page passed, or values built for the page.

#include "include/cef_v8.h"

#include <QString>

#include <vector>

namespace tevcef {

class V8ValueImpl : public CefV8Value
{
public:
    enum class Kind { Undefined, Null, Bool, Number, String, Array, Object, Function };

    explicit V8ValueImpl(Kind kind) : m_kind(kind) { }
    // The factories return a bare pointer to a new object; put it in a CefRefPtr at once, which
    // then manages its lifetime. The constructor alone leaves the content fields at their
    // defaults, which is enough for undefined, null, objects and empty arrays.
    static V8ValueImpl *number(double value);
    static V8ValueImpl *string(const QString &value);
    static V8ValueImpl *boolean(bool value);
    static V8ValueImpl *function(const QString &name);

    Kind kind() const { return m_kind; }
    double number() const { return m_number; }
    const QString &text() const { return m_text; }
    // Direct access without a kind check. Slots may be null pointers, which GetValue would present
    // as undefined.
    std::vector<CefRefPtr<CefV8Value>> &elements() { return m_elements; }

    bool IsValid() override { return true; }
    bool IsUndefined() override { return m_kind == Kind::Undefined; }
    bool IsNull() override { return m_kind == Kind::Null; }
    bool IsBool() override { return m_kind == Kind::Bool; }
    bool IsInt() override;
    bool IsUInt() override;
    // True for whole numbers too: 5 answers true to IsInt, IsUInt and IsDouble, so test for
    // integers first where the difference matters.
    bool IsDouble() override { return m_kind == Kind::Number; }
    bool IsString() override { return m_kind == Kind::String; }
    bool IsObject() override;
    bool IsArray() override { return m_kind == Kind::Array; }
    bool IsFunction() override { return m_kind == Kind::Function; }
    bool IsSame(CefRefPtr<CefV8Value> that) override;
    bool GetBoolValue() override { return m_kind == Kind::Bool && m_bool; }
    int GetIntValue() override;
    unsigned int GetUIntValue() override;
    double GetDoubleValue() override { return m_kind == Kind::Number ? m_number : 0.0; }
    CefString GetStringValue() override;
    int GetArrayLength() override;
    CefRefPtr<CefV8Value> GetValue(int index) override;
    bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
    CefString GetFunctionName() override;
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                          const CefV8ValueList &arguments) override;
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                     CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList &arguments) override;

private:
    const Kind m_kind;
    bool m_bool = false;
    double m_number = 0.0;
    QString m_text; // string value, or function name
    std::vector<CefRefPtr<CefV8Value>> m_elements;
    IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// Numbers that are 32-bit signed integers (not -0), as JavaScript engines tell them apart.
bool isInt32Number(double value);

} // namespace tevcef
