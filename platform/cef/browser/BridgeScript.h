#pragma once

// The scripts that give a browser's pages the extensions of its renderer process.

#include <QString>

namespace tevcef::bridge {

// URL scheme of the synchronous calls; handled in the browser process.
extern const char CallScheme[];

// The extension's code with every "native function N();" declaration replaced by a function N
// that calls the bridge.
// extension is the extension's index in registration order.
QString transformNativeDeclarations(int extension, const QString &code);

// A script for one frame's main world, run when the document is created: the bridge (defined
// once per document, bound to the browser's token) followed by the extension's transformed code.
QString extensionScript(const QString &token, int extension, const QString &code);

// A fresh random browser token.
QString newToken();

} // namespace tevcef::bridge
