#include "include/wrapper/cef_library_loader.h"

#include "include/cef_app.h"

// Declared in include/tev_engine.h; the browser part of the layer defines the real one. A
// renderer program links without it and never calls it (Load(true)).
bool CefPrepareEngine(CefRefPtr<CefApp> app);

__attribute__((weak)) bool CefPrepareEngine(CefRefPtr<CefApp>)
{
    return false;
}

bool CefScopedLibraryLoader::Load(bool helper)
{
    if (m_loaded)
        return true;
    m_loaded = helper ? true : CefPrepareEngine(nullptr);
    return m_loaded;
}
