#include "PCurlLibrary.h"

#include "QsLog.h"

#include <dlfcn.h>

namespace pcurl {

// The library's name since libcurl 7.16; the programs are built against this interface.
const char kLibraryName[] = "libcurl.so.4";

namespace {

// (field, libcurl function) of every entry point used.
#define PCURL_ENTRY_POINTS(X)                                                                      \
    X(global_init, curl_global_init)                                                               \
    X(version_info, curl_version_info)                                                             \
    X(easy_init, curl_easy_init)                                                                   \
    X(easy_setopt, curl_easy_setopt)                                                               \
    X(easy_getinfo, curl_easy_getinfo)                                                             \
    X(easy_perform, curl_easy_perform)                                                             \
    X(easy_cleanup, curl_easy_cleanup)                                                             \
    X(easy_strerror, curl_easy_strerror)                                                           \
    X(slist_append, curl_slist_append)                                                             \
    X(slist_free_all, curl_slist_free_all)                                                         \
    X(multi_init, curl_multi_init)                                                                 \
    X(multi_cleanup, curl_multi_cleanup)                                                           \
    X(multi_add_handle, curl_multi_add_handle)                                                     \
    X(multi_remove_handle, curl_multi_remove_handle)                                               \
    X(multi_perform, curl_multi_perform)                                                           \
    X(multi_info_read, curl_multi_info_read)                                                       \
    X(multi_poll, curl_multi_poll)                                                                 \
    X(multi_wakeup, curl_multi_wakeup)

class Library
{
public:
#define PCURL_FIELD(field, function) decltype(&::function) field = nullptr;
    PCURL_ENTRY_POINTS(PCURL_FIELD)
#undef PCURL_FIELD
    bool loaded = false;

    Library()
    {
        void *handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            QLOG_ERROR() << "libcurl could not be loaded:" << ::dlerror()
                         << "- network transfers through it fail";
            return;
        }
#define PCURL_RESOLVE(field, function) &&resolve(handle, #function, field)
        loaded = true PCURL_ENTRY_POINTS(PCURL_RESOLVE);
#undef PCURL_RESOLVE
        if (!loaded) {
            ::dlclose(handle);
            return;
        }
        QLOG_INFO() << "libcurl" << version_info(CURLVERSION_NOW)->version << "loaded";
        const CURLcode initialised = global_init(CURL_GLOBAL_ALL);
        if (initialised != CURLE_OK) {
            QLOG_ERROR() << "libcurl could not be initialised:" << static_cast<int>(initialised)
                         << easy_strerror(initialised);
        }
    }

    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

private:
    template<typename Function> static bool resolve(void *handle, const char *name, Function &field)
    {
        field = reinterpret_cast<Function>(::dlsym(handle, name));
        if (!field) {
            QLOG_ERROR() << "libcurl could not be loaded:" << kLibraryName << "has no" << name
                         << "- network transfers through it fail";
        }
        return field != nullptr;
    }
};

// Never destroyed, and libcurl never cleaned up: a static object made before the first call
// (PVarloCloudRegister) cleans up its handle at exit after a static made here would be gone.
const Library &library()
{
    static const Library *const loaded = new Library;
    return *loaded;
}

// The entry point's result, or failed when the library is not loaded.
template <typename Function, typename Result, typename... Arguments>
Result call(Function Library::*entry, Result failed, Arguments... arguments)
{
    const Library &l = library();
    return l.loaded ? (l.*entry)(arguments...) : failed;
}

} // namespace

CURL *easy_init()
{
    return call(&Library::easy_init, static_cast<CURL *>(nullptr));
}

CURLcode easy_perform(CURL *handle)
{
    return call(&Library::easy_perform, CURLE_FAILED_INIT, handle);
}

void easy_cleanup(CURL *handle)
{
    const Library &l = library();
    if (l.loaded)
        l.easy_cleanup(handle);
}

const char *easy_strerror(CURLcode code)
{
    return call(&Library::easy_strerror, "libcurl is not loaded", code);
}

curl_slist *slist_append(curl_slist *list, const char *line)
{
    return call(&Library::slist_append, static_cast<curl_slist *>(nullptr), list, line);
}

void slist_free_all(curl_slist *list)
{
    const Library &l = library();
    if (l.loaded)
        l.slist_free_all(list);
}

CURLM *multi_init()
{
    return call(&Library::multi_init, static_cast<CURLM *>(nullptr));
}

CURLMcode multi_cleanup(CURLM *multi)
{
    return call(&Library::multi_cleanup, CURLM_INTERNAL_ERROR, multi);
}

CURLMcode multi_add_handle(CURLM *multi, CURL *handle)
{
    return call(&Library::multi_add_handle, CURLM_INTERNAL_ERROR, multi, handle);
}

CURLMcode multi_remove_handle(CURLM *multi, CURL *handle)
{
    return call(&Library::multi_remove_handle, CURLM_INTERNAL_ERROR, multi, handle);
}

CURLMcode multi_perform(CURLM *multi, int *running)
{
    return call(&Library::multi_perform, CURLM_INTERNAL_ERROR, multi, running);
}

CURLMsg *multi_info_read(CURLM *multi, int *queued)
{
    return call(&Library::multi_info_read, static_cast<CURLMsg *>(nullptr), multi, queued);
}

CURLMcode multi_poll(CURLM *multi, curl_waitfd *extra, unsigned count, int timeoutMs, int *ready)
{
    return call(&Library::multi_poll, CURLM_INTERNAL_ERROR, multi, extra, count, timeoutMs, ready);
}

CURLMcode multi_wakeup(CURLM *multi)
{
    return call(&Library::multi_wakeup, CURLM_INTERNAL_ERROR, multi);
}

namespace detail {

SetoptFunction setopt()
{
    const Library &l = library();
    return l.loaded ? l.easy_setopt : nullptr;
}

GetinfoFunction getinfo()
{
    const Library &l = library();
    return l.loaded ? l.easy_getinfo : nullptr;
}

} // namespace detail

} // namespace pcurl
