#include "browser/BridgeScript.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace tevcef::bridge {

const char CallScheme[] = "tevbridge";

namespace {

// Defines window.__tevNative(extension, name, args) once per document. It calls the browser process
// with a synchronous request and turns the answer back into a value or a thrown Error. Everything
// it relies on is taken before page scripts run, so pages that replace globals do not disturb it.
const char Prologue[] = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__tevNative')) return;
  var token = '%TOKEN%';
  var XHR = XMLHttpRequest, open = XHR.prototype.open, send = XHR.prototype.send;
  var text = Object.getOwnPropertyDescriptor(XHR.prototype, 'responseText').get;
  var parse = JSON.parse, quote = JSON.stringify, isArray = Array.isArray;
  var uri = encodeURIComponent, ErrorType = Error, has = Object.prototype.hasOwnProperty;
  var join = Array.prototype.join, push = Array.prototype.push, indexOf = Array.prototype.indexOf;
  var bytes = new Uint32Array(4);
  crypto.getRandomValues(bytes);
  var context = '';
  for (var i = 0; i < 4; ++i) context += ('0000000' + bytes[i].toString(16)).slice(-8);
  var main = window.top === window ? 1 : 0;
  var first = true, sequence = 0;
  function encode(v, open) {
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
        if (indexOf.call(open, v) >= 0 || open.length > 200) return 'null';
        push.call(open, v);
        var parts = [];
        for (var i = 0; i < v.length; ++i) push.call(parts, encode(v[i], open));
        open.length--;
        return '[' + join.call(parts, ',') + ']';
      }
      return '{"t":"o"}';
    }
    return '{"t":"o"}';
  }
  function decode(x) {
    if (x === null || typeof x !== 'object') return x;
    if (isArray(x)) {
      var out = [];
      for (var i = 0; i < x.length; ++i) out[i] = decode(x[i]);
      return out;
    }
    if (x.t === 'd') return +x.v;
    return undefined;
  }
  function call(extension, name, args) {
    var parts = [];
    for (var i = 0; i < args.length; ++i) push.call(parts, encode(args[i], []));
    var url = '%SCHEME%:call?b=' + token + '&c=' + context + '&m=' + main + '&n=' + (++sequence)
      + '&x=' + extension + '&f=' + uri(name) + '&a=' + uri('[' + join.call(parts, ',') + ']');
    if (first) {
      url += '&u=' + uri('' + location.href);
      first = false;
    }
    var request = new XHR(), answer;
    try {
      open.call(request, 'GET', url, false);
      send.call(request);
      answer = parse(text.call(request));
    } catch (e) {
      return undefined;
    }
    if (has.call(answer, 'e')) throw new ErrorType(answer.e);
    return has.call(answer, 'v') ? decode(answer.v) : undefined;
  }
  Object.defineProperty(window, '__tevNative', { value: call });
})();
)JS";

} // namespace

QString transformNativeDeclarations(int extension, const QString &code)
{
    static const QRegularExpression declaration(
        QStringLiteral("native\\s+function\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\(\\s*\\)\\s*;?"));
    QString out;
    out.reserve(code.size() + 256);
    int last = 0;
    auto it = declaration.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += code.midRef(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        out += QStringLiteral("function %1() { return __tevNative(%2, '%1', arguments); }")
                   .arg(name)
                   .arg(extension);
        last = m.capturedEnd();
    }
    out += code.midRef(last);
    return out;
}

QString extensionScript(const QString &token, int extension, const QString &code)
{
    QString prologue = QString::fromLatin1(Prologue);
    prologue.replace(QLatin1String("%TOKEN%"), token);
    prologue.replace(QLatin1String("%SCHEME%"), QLatin1String(CallScheme));
    return prologue + transformNativeDeclarations(extension, code);
}

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

} // namespace tevcef::bridge
