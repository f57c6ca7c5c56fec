#pragma once

// The script that gives a browser's pages the extensions of its renderer process.

#include <QString>
#include <QVector>

namespace tevcef::bridge {

// URL scheme of the synchronous calls; handled in the browser process.
extern const char CallScheme[];
// The request header that carries a browser's token (a CORS-safelisted one, so that a page's
// call needs no preflight).
extern const char TokenHeader[];
// The request header in which the engine's request interceptor names the page a call comes from
// (it replaces any value a page set).
extern const char PageHeader[];
// The message of the bridge's prompt(); its default text holds the browser's token, a space, the
// call's query ("c=…&n=…&m=…&x=…&f=…[&u=…]"), a line break and the arguments as JSON (the engine
// cuts messages at 10 KB, not default texts). A page blocks on a prompt that the browser process
// answers, which is faster than a synchronous request; where a page may not open dialogs
// (prompt gives null) the bridge falls back to the request.
extern const char PromptMarker[];
// Encoded arguments longer than this travel in pieces before the call (a URL holds 2 MB at most).
// A piece or a call over the channel's bounds is answered with wire::overLimitResult.
constexpr int LongestInlineArguments = 1500000;

// The extension's code with every "native function N();" declaration replaced by a function N
// that calls the bridge.
// extension is the extension's index in registration order.
QString transformNativeDeclarations(int extension, const QString &code);

// The one script of a browser's frames, run in the main world when a document is created: the
// bridge, bound to the browser's token, followed by every extension's transformed code (index i
// of codes is extension i). The bridge leaves nothing on the page's globals: the extensions reach
// it through a scope of their own, and it keeps everything it uses from before any page script.
QString extensionScript(const QString &token, const QVector<QString> &codes);

// A fresh random browser token.
QString newToken();

} // namespace tevcef::bridge
