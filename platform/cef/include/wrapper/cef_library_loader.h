#pragma once

// Makes the engine usable in this process. The engine is linked in, so Load() checks that it
// can run and prepares it: in the main program (helper false) it calls CefPrepareEngine()
// (include/tev_engine.h), which must happen before the QApplication exists.

class CefScopedLibraryLoader
{
public:
    CefScopedLibraryLoader() = default;
    ~CefScopedLibraryLoader() = default;
    CefScopedLibraryLoader(const CefScopedLibraryLoader &) = delete;
    CefScopedLibraryLoader &operator=(const CefScopedLibraryLoader &) = delete;

    bool Load(bool helper);
    bool LoadInMain() { return Load(false); }
    bool LoadInHelper() { return Load(true); }
    bool IsLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};
