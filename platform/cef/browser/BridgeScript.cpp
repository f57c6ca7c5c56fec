#include "browser/BridgeScript.h"

#include "wire/BridgeWire.h"

#include <QRandomGenerator>

namespace tevcef::bridge {

const char CallScheme[] = "tevbridge";
const char TokenHeader[] = "Content-Language";
const char PageHeader[] = "X-Tev-Page";
// Must equal what the script builds as '\x01' plus the scheme, so it changes together with
// CallScheme. The C++ escape ends at the t because t is no hex digit. A name starting with a digit
// or a to f would be swallowed into the escape here, while JavaScript takes exactly two digits.
const char PromptMarker[] = "\x01tevbridge";

namespace {

// Builds the scope object through which the extensions' native functions call the browser
// process with synchronous requests; the answer becomes a value or a thrown Error. Everything it
// uses is taken here, before page scripts run, and used only through the kept Reflect.apply, so
// pages that replace globals or prototype members (Function.prototype.call, XHR methods, JSON)
// see nothing of a call. The scope has no prototype and is frozen; nothing else refers to it.
const char Prologue[] = R"JS(with ((function () {
  'use strict';
  var token = '%TOKEN%', scheme = '%SCHEME%:', header = '%HEADER%', longest = %LONGEST%;
  var marker = '\x01%SCHEME%', ask = window.prompt, dialogs = true;
  var apply = Reflect.apply, XHR = XMLHttpRequest, proto = XHR.prototype;
  var open = proto.open, send = proto.send, setHeader = proto.setRequestHeader;
  var text = Object.getOwnPropertyDescriptor(proto, 'responseText').get;
  var parse = JSON.parse, quote = JSON.stringify, isArray = Array.isArray;
  var uri = encodeURIComponent, ErrorType = Error, has = Object.prototype.hasOwnProperty;
  var join = Array.prototype.join, push = Array.prototype.push, indexOf = Array.prototype.indexOf;
  var slice = String.prototype.slice, charCodeAt = String.prototype.charCodeAt;
  var find = String.prototype.indexOf;
  var floor = Math.floor, freeze = Object.freeze, define = Object.defineProperty;
  var create = Object.create, konsole = console, complain = console.error;
  var bytes = new Uint32Array(4);
  crypto.getRandomValues(bytes);
  var context = '';
  for (var i = 0; i < 4; ++i) context += ('0000000' + bytes[i].toString(16)).slice(-8);
  var main = window.top === window ? '1' : '0';
  var first = true, sequence = 0;
  function encode(v, seen) {
    switch (typeof v) {
    case 'string': return quote(v);
    case 'boolean': return v ? 'true' : 'false';
    case 'number':
      if (v !== v) return '{"t":"d","v":"NaN"}';
      if (v === Infinity) return '{"t":"d","v":"Infinity"}';
      if (v === -Infinity) return '{"t":"d","v":"-Infinity"}';
      if (v === 0 && 1 / v < 0) return '{"t":"d","v":"-0"}';
      return '' + v;
    case 'undefined': return '{"t":"u"}';
    case 'function': return '{"t":"f","n":' + quote('' + v.name) + '}';
    case 'object':
      if (v === null) return 'null';
      if (isArray(v)) {
        if (apply(indexOf, seen, [v]) >= 0 || seen.length > 200) return 'null';
        apply(push, seen, [v]);
        var parts = [];
        for (var i = 0; i < v.length; ++i) apply(push, parts, [encode(v[i], seen)]);
        seen.length--;
        return '[' + apply(join, parts, [',']) + ']';
      }
      return '{"t":"o"}';
    }
    return '{"t":"o"}';
  }
  function decode(x) {
    if (x === null || typeof x !== 'object') return x;
    if (isArray(x)) {
      var out = [];
      for (var i = 0; i < x.length; ++i) define(out, i, { value: decode(x[i]), writable: true,
                                                          enumerable: true, configurable: true });
      return out;
    }
    if (x.t === 'd') return +x.v;
    return undefined;
  }
  function request(url) {
    var r = new XHR();
    apply(open, r, ['GET', url, false]);
    apply(setHeader, r, [header, token]);
    apply(send, r, []);
    return parse(apply(text, r, []));
  }
  // Long arguments go ahead of their call in pieces that each fit a URL.
  function sendPieces(raw, tag) {
    var count = 0, at = 0, step = longest;
    while (at < raw.length) {
      var end = at + step < raw.length ? at + step : raw.length;
      var last = apply(charCodeAt, raw, [end - 1]);
      if (end < raw.length && last >= 0xD800 && last <= 0xDBFF) --end;
      var piece = uri(apply(slice, raw, [at, end]));
      if (piece.length > longest && end - at > 1) {
        step = floor(step / 2);
        continue;
      }
      var answer = request(scheme + 'part?' + tag + '&i=' + count + '&d=' + piece);
      if (answer !== null && typeof answer === 'object' && apply(has, answer, ['l'])) return answer;
      ++count;
      at = end;
    }
    return count;
  }
  function encodeAll(args) {
    var parts = [];
    for (var i = 0; i < args.length; ++i) apply(push, parts, [encode(args[i], [])]);
    return '[' + apply(join, parts, [',']) + ']';
  }
  function call(extension, name, args) {
    var tag = 'c=' + context + '&n=' + (++sequence);
    var head = tag + '&m=' + main + '&x=' + extension + '&f=' + uri(name);
    var answer, raw;
    if (dialogs) {
      var asked = head + (first ? '&u=' + uri('' + location.href) : '');
      var reply, one = args.length === 1 && typeof args[0] === 'string' ? args[0] : null;
      // One string goes as the default text itself, unencoded, the call in the message; unless it
      // starts with what the host would take for a byte order mark, or holds a NUL (which ends
      // a default text).
      var lead = one ? apply(charCodeAt, one, [0]) : 0;
      if (one !== null && lead !== 0xFEFF && lead !== 0xFFFE && asked.length <= 8192
          && apply(find, one, ['\0']) < 0) {
        reply = apply(ask, window, [marker + '\n' + token + ' ' + asked, one]);
      } else {
        raw = encodeAll(args);
        reply = apply(ask, window, [marker, token + ' ' + asked + '\n' + raw]);
      }
      if (typeof reply === 'string') {
        first = false;
        try {
          answer = parse(reply);
        } catch (e) {
          return undefined;
        }
        return result(answer, name);
      }
      dialogs = false;
    }
    var url = scheme + 'call?' + head;
    try {
      if (raw === undefined) raw = encodeAll(args);
      var encoded = uri(raw);
      if (encoded.length > longest) {
        var sent = sendPieces(raw, tag);
        if (typeof sent !== 'number') return result(sent, name);
        url += '&p=' + sent;
      } else {
        url += '&a=' + encoded;
      }
      if (first) {
        url += '&u=' + uri('' + location.href);
        first = false;
      }
      answer = request(url);
    } catch (e) {
      return undefined;
    }
    return result(answer, name);
  }
  function result(answer, name) {
    if (answer === null || typeof answer !== 'object') return undefined;
    if (apply(has, answer, ['l'])) {
      apply(complain, konsole, [name + ': ' + answer.w + ' over the limit of ' + answer.l
                                + ' bytes; the native call gives undefined']);
      return undefined;
    }
    if (apply(has, answer, ['e'])) throw new ErrorType(answer.e);
    return apply(has, answer, ['v']) ? decode(answer.v) : undefined;
  }
  var scope = create(null);
  define(scope, '__tevNative', { value: call });
  return freeze(scope);
})()) {
)JS";

} // namespace

// Walks the declarations from left to right and copies the text between them unchanged. With
// extension 2, a declaration of Foo becomes function Foo() { return __tevNative(2, 'Foo',
// arguments); }. The index and the name are what forwardCall later checks against the declared
// functions.
QString transformNativeDeclarations(int extension, const QString &code)
{
    QString out;
    // A little headroom for the longer replacements; the string still grows by itself when many
    // declarations need more.
    out.reserve(code.size() + 256);
    int last = 0;
    auto it = wire::nativeDeclaration().globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += code.midRef(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        // QString::arg fills every occurrence of the lowest marker left, so the name goes into
        // both %1 places first and the index then goes into %2. Swapping the two calls would swap
        // the values.
        out += QStringLiteral("function %1() { return __tevNative(%2, '%1', arguments); }")
                   .arg(name)
                   .arg(extension);
        last = m.capturedEnd();
    }
    // The tail after the last declaration, or the whole code when there was none.
    out += code.midRef(last);
    return out;
}

QString extensionScript(const QString &token, const QVector<QString> &codes)
{
    // The placeholders are filled before any extension code is appended. In the other order, an
    // extension whose own text contains %TOKEN% or %HEADER% would be changed too, and would
    // receive the token.
    QString script = QString::fromLatin1(Prologue);
    script.replace(QLatin1String("%TOKEN%"), token);
    script.replace(QLatin1String("%SCHEME%"), QLatin1String(CallScheme));
    script.replace(QLatin1String("%HEADER%"), QLatin1String(TokenHeader));
    // Becomes a plain number in the script. It is compared with the length after
    // encodeURIComponent, where a quotation mark counts as three characters (%22), so JSON reaches
    // the limit well before its raw length does.
    script.replace(QLatin1String("%LONGEST%"), QString::number(LongestInlineArguments));
    // Each extension in a block of its own: its top-level declarations stay globals, and its
    // functions see the scope above.
    for (int i = 0; i < codes.size(); ++i)
        script += QStringLiteral("{\n") + transformNativeDeclarations(i, codes[i])
            + QStringLiteral("\n}\n");
    // Closes the with block that the prologue opens in its last line; without it the script does
    // not parse.
    script += QStringLiteral("}\n");
    return script;
}

// Takes 128 bits from the system's generator rather than a seeded one, so a page cannot work out
// another browser's token from its own.
QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    // Each word is padded to eight hex digits (0x1f gives 0000001f), so a token is always 32
    // characters long. It holds no space, which handlePrompt relies on when it cuts the token off
    // at the first one.
    return token;
}

} // namespace tevcef::bridge
