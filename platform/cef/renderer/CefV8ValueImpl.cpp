/*
 * Implements engine values as plain data with a kind tag, with no JavaScript engine behind them.
 * The Create functions at the end choose a kind and fill the field that goes with it. The getters
 * check the kind first and give a neutral result, such as 0 or an empty text, when it does not
 * match; they do not convert between kinds. Numbers of whatever origin are stored as a double, so
 * the integer tests and getters all work from that one field.
 */
#include "renderer/CefV8ValueImpl.h"

#include <cmath>
#include <cstdint>

namespace tevcef {

namespace {

// ECMAScript ToUint32: modulo 2^32 of the truncated value; NaN and infinities give 0.
uint32_t toUint32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double t = std::trunc(value);
    double m = std::fmod(t, 4294967296.0);
    // fmod keeps the sign of its first operand, so a negative remainder is moved into the unsigned
    // range before the cast, which is undefined for a double of -1 or less. -1 becomes 4294967295,
    // and 4294967297 becomes 1.
    if (m < 0)
        m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

} // namespace

bool isInt32Number(double value)
{
    // NaN fails both range comparisons. -0 passes them and the trunc test, hence the check of the
    // sign bit.
    return value >= -2147483648.0 && value <= 2147483647.0 && std::trunc(value) == value
        && !(value == 0.0 && std::signbit(value));
}

V8ValueImpl *V8ValueImpl::number(double value)
{
    auto v = new V8ValueImpl(Kind::Number);
    v->m_number = value;
    return v;
}

V8ValueImpl *V8ValueImpl::string(const QString &value)
{
    auto v = new V8ValueImpl(Kind::String);
    v->m_text = value;
    return v;
}

V8ValueImpl *V8ValueImpl::boolean(bool value)
{
    auto v = new V8ValueImpl(Kind::Bool);
    v->m_bool = value;
    return v;
}

V8ValueImpl *V8ValueImpl::function(const QString &name)
{
    auto v = new V8ValueImpl(Kind::Function);
    v->m_text = name;
    return v;
}

bool V8ValueImpl::IsInt()
{
    return m_kind == Kind::Number && isInt32Number(m_number);
}

bool V8ValueImpl::IsUInt()
{
    return m_kind == Kind::Number && m_number >= 0 && m_number <= 4294967295.0
        && std::trunc(m_number) == m_number && !std::signbit(m_number);
}

bool V8ValueImpl::IsObject()
{
    return m_kind == Kind::Object || m_kind == Kind::Array || m_kind == Kind::Function;
}

bool V8ValueImpl::IsSame(CefRefPtr<CefV8Value> that)
{
    auto other = dynamic_cast<V8ValueImpl *>(that.get());
    if (!other)
        return false;
    // Identity is tested before the contents, so a NaN value is the same as itself while two
    // separate NaN values are not. Numbers compare with ==, so 0 and -0 count as the same. Arrays,
    // objects and functions match by identity alone.
    if (other == this)
        return true;
    if (other->m_kind != m_kind)
        return false;
    switch (m_kind) {
    case Kind::Undefined:
    case Kind::Null:
        return true;
    case Kind::Bool:
        return m_bool == other->m_bool;
    case Kind::Number:
        return m_number == other->m_number;
    case Kind::String:
        return m_text == other->m_text;
    default:
        return false;
    }
}

int V8ValueImpl::GetIntValue()
{
    // The low 32 bits are reread as signed: 2147483648 gives -2147483648, and 3.7 gives 3.
    return m_kind == Kind::Number ? static_cast<int32_t>(toUint32(m_number)) : 0;
}

unsigned int V8ValueImpl::GetUIntValue()
{
    return m_kind == Kind::Number ? toUint32(m_number) : 0u;
}

CefString V8ValueImpl::GetStringValue()
{
    return m_kind == Kind::String ? m_text : QString();
}

int V8ValueImpl::GetArrayLength()
{
    return m_kind == Kind::Array ? static_cast<int>(m_elements.size()) : 0;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index)
{
    if (m_kind != Kind::Array || index < 0)
        return nullptr;
    // Slots that were not set hold a null pointer and read as undefined, as does an index past the
    // end. A negative index, or a value that is not an array, gives a null pointer instead.
    if (static_cast<size_t>(index) >= m_elements.size() || !m_elements[index])
        return new V8ValueImpl(Kind::Undefined);
    return m_elements[index];
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value)
{
    if (m_kind != Kind::Array || index < 0 || !value)
        return false;
    // Writing past the end grows the array and leaves unset slots between: index 5 on an array of
    // two makes the length 6, with 2 to 4 unset.
    if (static_cast<size_t>(index) >= m_elements.size())
        m_elements.resize(static_cast<size_t>(index) + 1);
    m_elements[index] = value;
    return true;
}

CefString V8ValueImpl::GetFunctionName()
{
    return m_kind == Kind::Function ? m_text : QString();
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value>, const CefV8ValueList &)
{
    // A function value carries just a name, so there is nothing here to run.
    return nullptr;
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context>,
                                                              CefRefPtr<CefV8Value>,
                                                              const CefV8ValueList &)
{
    return nullptr;
}

} // namespace tevcef

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined()
{
    return new tevcef::V8ValueImpl(tevcef::V8ValueImpl::Kind::Undefined);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull()
{
    return new tevcef::V8ValueImpl(tevcef::V8ValueImpl::Kind::Null);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value)
{
    return tevcef::V8ValueImpl::boolean(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value)
{
    // A double holds each 32-bit integer exactly, so IsInt is true for the result.
    return tevcef::V8ValueImpl::number(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(unsigned int value)
{
    return tevcef::V8ValueImpl::number(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value)
{
    return tevcef::V8ValueImpl::number(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString &value)
{
    return tevcef::V8ValueImpl::string(value.toQString());
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length)
{
    auto array = new tevcef::V8ValueImpl(tevcef::V8ValueImpl::Kind::Array);
    // A zero or negative length gives an empty array.
    if (length > 0)
        array->elements().resize(static_cast<size_t>(length));
    return array;
}
