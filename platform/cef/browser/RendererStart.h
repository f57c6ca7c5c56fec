#pragma once

// When a renderer gets its start information, and what it is (see tevcef::holdRendererStart).
// UI thread.

#include "include/cef_values.h"

#include <QObject>

#include <functional>

namespace tevcef {

// Whether a start hold lives: renderers started now get their start information later.
bool rendererStartHeld();
// While a start hold lives: runs fn once the last one has ended (never when context is gone by
// then).
void whenRendererStartReleased(QObject *context, std::function<void()> fn);
// Fills a renderer's start information: the running application's
// CefBrowserProcessHandler::OnRenderProcessThreadCreated (nothing without one).
void fillRendererStartInfo(CefRefPtr<CefListValue> extraInfo);

} // namespace tevcef
