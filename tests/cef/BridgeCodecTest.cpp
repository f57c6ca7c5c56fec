/*
 * Feeds JSON text and values to the codec, and extension source text to the bridge's rewriter, and
 * compares what comes out with literal expectations. Arguments go from text through
 * decodeArguments into V8 values, whose type predicates are then asked; results go from values
 * through encodeResult or encodeException into JSON bytes. Undefined, functions, objects, NaN,
 * infinities and negative zero travel as small tagged objects with a "t" member, and the tests fix
 * that spelling. The encoder for single strings is checked against the same decoder, so the two
 * cannot drift apart. The cases share no state.
 */
#include "renderer/BridgeCodec.h"
#include "browser/BridgeScript.h"
#include "wire/BridgeWire.h"

#include "include/cef_v8.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tevcef;

TEST(BridgeCodec, PageArgumentsBecomeTypedValues)
{
    // An entry's place in this text is the index used in the checks below, so a new kind belongs
    // at the end; elsewhere it would shift every later index.
    const CefV8ValueList args = codec::decodeArguments(
        R"(["text",5,2.5,true,null,{"t":"u"},[1,["x"]],{"t":"f","n":"cb"},{"t":"o"},)"
        R"({"t":"d","v":"-0"},2147483648,-2147483648,{"t":"d","v":"NaN"},{"t":"d","v":"-Infinity"}])");
    // Fatal, because indexing a shorter list in the checks below would be undefined behaviour.
    ASSERT_EQ(args.size(), 14u);
    EXPECT_TRUE(args[0]->IsString());
    EXPECT_EQ(args[0]->GetStringValue().toQString(), "text");
    EXPECT_TRUE(args[1]->IsInt());
    // An integer also answers as a double, since JavaScript has one number type; 2.5 below is a
    // double only.
    EXPECT_TRUE(args[1]->IsDouble());
    EXPECT_EQ(args[1]->GetIntValue(), 5);
    EXPECT_FALSE(args[2]->IsInt());
    EXPECT_EQ(args[2]->GetDoubleValue(), 2.5);
    EXPECT_TRUE(args[3]->IsBool());
    EXPECT_TRUE(args[3]->GetBoolValue());
    EXPECT_TRUE(args[4]->IsNull());
    EXPECT_TRUE(args[5]->IsUndefined());
    ASSERT_TRUE(args[6]->IsArray());
    EXPECT_EQ(args[6]->GetArrayLength(), 2);
    EXPECT_TRUE(args[6]->GetValue(1)->IsArray());
    EXPECT_EQ(args[6]->GetValue(1)->GetValue(0)->GetStringValue().toQString(), "x");
    EXPECT_TRUE(args[7]->IsFunction());
    EXPECT_TRUE(args[7]->IsObject());
    EXPECT_EQ(args[7]->GetFunctionName().toQString(), "cb");
    // A page's function arrives with its name but cannot be run on this side: executing it gives a
    // null result.
    EXPECT_FALSE(args[7]->ExecuteFunction(nullptr, {}));
    EXPECT_TRUE(args[8]->IsObject());
    EXPECT_FALSE(args[8]->IsArray() || args[8]->IsString() || args[8]->IsBool()
                 || args[8]->IsDouble() || args[8]->IsNull() || args[8]->IsUndefined());
    EXPECT_FALSE(args[9]->IsInt()); // -0 is not an integer to JavaScript engines
    EXPECT_TRUE(std::signbit(args[9]->GetDoubleValue()));
    // 2147483648 is 2^31, one past the largest signed 32-bit integer, so it is unsigned only;
    // -2147483648 is the smallest one and still counts as an int.
    EXPECT_FALSE(args[10]->IsInt());
    EXPECT_TRUE(args[10]->IsUInt());
    EXPECT_TRUE(args[11]->IsInt());
    EXPECT_TRUE(std::isnan(args[12]->GetDoubleValue()));
    EXPECT_EQ(args[13]->GetDoubleValue(), -INFINITY);

    // Text that is no JSON and valid JSON whose top level is no array both give an empty list, the
    // same as a call without arguments.
    EXPECT_TRUE(codec::decodeArguments("not json").empty());
    EXPECT_TRUE(codec::decodeArguments("{\"a\":1}").empty());
}

TEST(BridgeCodec, AStringArgumentEncodedInTheBrowserArrivesAsItself)
{
    // The text, and the JSON that JSON.stringify makes of it in an array.
    const struct
    {
        QString text;
        QByteArray json;
    } cases[] = {
        { "", R"([""])" },
        { "plain ascii ~", R"(["plain ascii ~"])" },
        { "q\"b\\s/", R"(["q\"b\\s/"])" },
        { QString::fromUtf8("\b\f\n\r\t\x01\x1f\x7f"), "[\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"]" },
        { QString(QChar(0)), R"(["\u0000"])" },
        { QString::fromUtf8("é中😀"), QByteArray("[\"") + "é中😀" + "\"]" },
        { "a" + QString(QChar(0xFEFF)), "[\"a\xEF\xBB\xBF\"]" },
        { QString(QChar(0xFEFF)), "[\"\xEF\xBB\xBF\"]" },
        { QString(QChar(0xD800)) + "a" + QChar(0xDC00), R"(["\ud800a\udc00"])" },
        { QString(QChar(0xDBFF)), R"(["\udbff"])" },
        // Long enough for the wide steps, what needs care among them or after.
        { QString(37, 'x'), "[\"" + QByteArray(37, 'x') + "\"]" },
        { QString(20, 'x') + '"' + QString(20, 'y'),
          "[\"" + QByteArray(20, 'x') + "\\\"" + QByteArray(20, 'y') + "\"]" },
        { QString(17, 'x') + QChar(0xE9) + QString(15, 'y'),
          "[\"" + QByteArray(17, 'x') + "\xC3\xA9" + QByteArray(15, 'y') + "\"]" },
        { QString(33, 'x') + '\n', "[\"" + QByteArray(33, 'x') + "\\n\"]" },
    };
    for (const auto &c : cases) {
        // The bytes are compared before decoding, because the decoder would also take other
        // spellings of the same text, such as an escape in place of the raw bytes of "é".
        const QByteArray json = wire::encodeStringArgument(c.text);
        EXPECT_EQ(json, c.json) << c.json.constData();
        const CefV8ValueList args = codec::decodeArguments(json);
        ASSERT_EQ(args.size(), 1u) << c.json.constData();
        ASSERT_TRUE(args[0]->IsString());
        EXPECT_EQ(args[0]->GetStringValue().toQString(), c.text) << c.json.constData();
    }
    // Damaged UTF-8 in what looks like one plain string is no argument, as any malformed text.
    EXPECT_TRUE(codec::decodeArguments("[\"a\xC3\"]").empty());
    EXPECT_TRUE(codec::decodeArguments("[\"\xED\xA0\x80\"]").empty());
    // This text begins and ends like an array of one string, so a decoder that looks only at the
    // ends would return a,b with its inner quotes as one argument.
    EXPECT_EQ(codec::decodeArguments(R"(["a","b"])").size(), 2u);
}

TEST(BridgeCodec, ResultsForThePage)
{
    struct Case
    {
        CefRefPtr<CefV8Value> value;
        QByteArray json;
    };
    CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(3);
    array->SetValue(0, CefV8Value::CreateString("a\"b"));
    // Element 1 is left unset on purpose: it has to appear as undefined between the string and the
    // NaN.
    array->SetValue(2, CefV8Value::CreateDouble(NAN));
    CefRefPtr<CefV8Value> self = CefV8Value::CreateArray(1);
    self->SetValue(0, self);
    // Undefined and a null reference both give the empty object, while JavaScript null keeps its
    // "v" member. 9007199254740993 is 2^53 + 1, which no double can hold, so the literal is
    // already 9007199254740992 before it is encoded.
    const Case cases[] = {
        { nullptr, "{}" },
        { CefV8Value::CreateUndefined(), "{}" },
        { CefV8Value::CreateNull(), "{\"v\":null}" },
        { CefV8Value::CreateBool(false), "{\"v\":false}" },
        { CefV8Value::CreateInt(-7), "{\"v\":-7}" },
        { CefV8Value::CreateDouble(0.1), "{\"v\":0.1}" },
        { CefV8Value::CreateBool(true), "{\"v\":true}" },
        { CefV8Value::CreateDouble(2147483648.0), "{\"v\":2147483648}" },
        { CefV8Value::CreateDouble(-2.5e-7), "{\"v\":-2.5e-07}" },
        { CefV8Value::CreateDouble(1e21), "{\"v\":1e+21}" },
        { CefV8Value::CreateDouble(9007199254740993.0), "{\"v\":9007199254740992}" },
        { CefV8Value::CreateDouble(-0.0), "{\"v\":{\"t\":\"d\",\"v\":\"-0\"}}" },
        { CefV8Value::CreateString(QString::fromUtf8("\xE2\x80\xA8")), "{\"v\":\"\xE2\x80\xA8\"}" },
        { array, "{\"v\":[\"a\\\"b\",{\"t\":\"u\"},{\"t\":\"d\",\"v\":\"NaN\"}]}" },
        // An array holding itself cannot be copied: the inner reference becomes null.
        { self, "{\"v\":[null]}" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(codec::encodeResult(c.value), c.json) << c.json.constData();
    // An exception uses the member "e" where a result uses "v", which is how the two are told
    // apart.
    EXPECT_EQ(codec::encodeException("bad \"thing\""), QByteArray("{\"e\":\"bad \\\"thing\\\"\"}"));
    self->SetValue(0, CefV8Value::CreateNull()); // ends the reference cycle
}

TEST(BridgeCodec, ValuesSurviveARoundTrip)
{
    // Each text is already in the encoder's own spelling, so the round trip can be compared byte
    // for byte: 1e+300 keeps its plus sign. 0.30000000000000004 needs all its digits, as a shorter
    // form would read back as another number.
    const QByteArray texts[]
        = { "\"\"", "1e+300", "-2147483648", "[[],[[]]]", "\"\\u0000\"", "0.30000000000000004" };
    for (const QByteArray &t : texts)
        EXPECT_EQ(codec::encodeValue(codec::decodeValue(t)), t) << t.constData();
}

TEST(BridgeScript, NativeDeclarationsBecomeBridgeCalls)
{
    const QString code = "var o = {};(function() {  o.f = function(a) {    native function "
                         "getWmsUserId();    return getWmsUserId(a);  };"
                         "  o.g = function() { native  function  $x_1 ( ) ; return $x_1(); };"
                         "})();";
    const QString out = bridge::transformNativeDeclarations(3, code);
    // The declaration becomes an ordinary function of the same name in the same place, so the
    // calls after it stay as they are. The 3 passed above turns up as the first argument of
    // __tevNative.
    EXPECT_EQ(out,
              "var o = {};(function() {  o.f = function(a) {    function getWmsUserId() "
              "{ return __tevNative(3, 'getWmsUserId', arguments); }    return "
              "getWmsUserId(a);  };  o.g = function() { function $x_1() { return "
              "__tevNative(3, '$x_1', arguments); } return $x_1(); };})();");
    // "native" counts only as a separate word before "function"; an identifier that merely starts
    // with it is left alone.
    EXPECT_EQ(bridge::transformNativeDeclarations(0, "var nativeFunction = 1;"),
              "var nativeFunction = 1;");

    const QString script = bridge::extensionScript("abc123", { "var x;", "var y;" });
    EXPECT_TRUE(script.contains("var token = 'abc123',"));
    EXPECT_TRUE(script.contains("scheme = 'tevbridge:'"));
    // Each source text stands in a block of its own, in the order given, and the last brace closes
    // a block around them all.
    EXPECT_TRUE(script.endsWith("{\nvar x;\n}\n{\nvar y;\n}\n}\n"));
    // The token travels in a header or a prompt's default text, never in a URL a page could see.
    EXPECT_FALSE(script.contains("b=' + token"));
    EXPECT_TRUE(script.contains("ask = window.prompt"));

    EXPECT_EQ(wire::declaredNativeFunctions("a = function() { native function f(); native  "
                                            "function $g ( ) ; var native_function = 1; };"),
              QStringList({ "f", "$g" }));

    const QString a = bridge::newToken(), b = bridge::newToken();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
}
