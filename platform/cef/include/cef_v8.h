#pragma once

// JavaScript values, contexts, native handlers and extensions of the renderer process.
//
// Pages run in the browser engine; native code runs in the renderer process. A JavaScript
// extension registered in the renderer is run in the main world of every frame when its document
// is created; each "native function N();" declaration in its code becomes a function N that calls
// the extension's handler synchronously: the page waits until Execute returns.
//
// Values cross between the page and the renderer by copy: strings, numbers, booleans, null,
// undefined and arrays (element by element) keep their kind and content. Functions arrive as
// values that report IsFunction and GetFunctionName but cannot be executed in the renderer;
// other objects arrive as plain objects without members. A value handed back to the page travels
// the same way; an object or function handed back reaches the page as null.

#include "include/cef_base.h"
#include "include/cef_string.h"

#include <vector>

class CefBrowser;
class CefFrame;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

// The JavaScript context of one frame's document in one browser.
class CefV8Context : public virtual CefBaseRefCounted
{
public:
    // The context whose code called the native handler now running, or the context last entered
    // with Enter; null when neither applies.
    static CefRefPtr<CefV8Context> GetCurrentContext();
    // The context of the page code that called the native handler now running.
    static CefRefPtr<CefV8Context> GetEnteredContext();
    // True while a context is current.
    static bool InContext();

    // False once the frame's document is gone, its browser closed or the renderer's channel ended.
    virtual bool IsValid() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefFrame> GetFrame() = 0;
    // Makes this context current until the matching Exit; false when the context is not valid.
    virtual bool Enter() = 0;
    // False when this context is not the one last entered.
    virtual bool Exit() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

// The native side of an extension's functions.
class CefV8Handler : public virtual CefBaseRefCounted
{
public:
    // Called for every call of a declared native function, with the function's declared name,
    // the receiver and the call's arguments. Return true when the call is handled: the page then
    // gets retval (undefined when left null), or a thrown Error with the text of exception when
    // it is not empty. Return false when it is not handled: the page gets undefined.
    virtual bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                         const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                         CefString &exception)
        = 0;
};

class CefV8Value : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefV8Value> CreateUndefined();
    static CefRefPtr<CefV8Value> CreateNull();
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateInt(int value);
    static CefRefPtr<CefV8Value> CreateUInt(unsigned int value);
    static CefRefPtr<CefV8Value> CreateDouble(double value);
    static CefRefPtr<CefV8Value> CreateString(const CefString &value);
    // An array of length entries, each undefined.
    static CefRefPtr<CefV8Value> CreateArray(int length);

    virtual bool IsValid() = 0;
    virtual bool IsUndefined() = 0;
    virtual bool IsNull() = 0;
    virtual bool IsBool() = 0;
    // Numbers are JavaScript numbers: IsInt is true for a number that is a 32-bit signed integer,
    // IsUInt for one that is a 32-bit unsigned integer, IsDouble for every number.
    virtual bool IsInt() = 0;
    virtual bool IsUInt() = 0;
    virtual bool IsDouble() = 0;
    virtual bool IsString() = 0;
    // Arrays and functions are objects too.
    virtual bool IsObject() = 0;
    virtual bool IsArray() = 0;
    virtual bool IsFunction() = 0;
    // The same value (for arrays, objects and functions: the same instance).
    virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

    // Getters give false, 0, 0.0 or an empty string for a value of another kind; GetIntValue and
    // GetUIntValue convert a number the way JavaScript's ToInt32/ToUint32 do.
    virtual bool GetBoolValue() = 0;
    virtual int GetIntValue() = 0;
    virtual unsigned int GetUIntValue() = 0;
    virtual double GetDoubleValue() = 0;
    virtual CefString GetStringValue() = 0;

    // Arrays: 0 for other values.
    virtual int GetArrayLength() = 0;
    // Undefined for an index past the end; null for a negative index or a value that is not an
    // array.
    virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
    // Stores a reference at index, growing the array when needed; false for a value that is not
    // an array, a negative index or a null value.
    virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;

    // Functions: the name the page's function has; empty for other values.
    virtual CefString GetFunctionName() = 0;
    // Page functions cannot run in the renderer process: these return null.
    virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                  const CefV8ValueList &arguments)
        = 0;
    virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList &arguments)
        = 0;
};

// Registers an extension; only in a renderer process, from
// CefRenderProcessHandler::OnWebKitInitialized. False for an empty or already registered name or
// when called at another time. The handler may be null for code without native functions.
bool CefRegisterExtension(const CefString &extension_name, const CefString &javascript_code,
                          CefRefPtr<CefV8Handler> handler);
