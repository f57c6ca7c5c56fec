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
    X(global_cleanup, curl_global_cleanup)                                                         \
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

    ~Library()
    {
        if (loaded)
            global_cleanup();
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

const Library &library()
{
    static const Library loaded;
    return loaded;
}

} // namespace

CURL *easy_init()
{
    const Library &l = library();
    return l.loaded ? l.easy_init() : nullptr;
}

CURLcode easy_perform(CURL *handle)
{
    const Library &l = library();
    return l.loaded ? l.easy_perform(handle) : CURLE_FAILED_INIT;
}

void easy_cleanup(CURL *handle)
{
    const Library &l = library();
    if (l.loaded)
        l.easy_cleanup(handle);
}

const char *easy_strerror(CURLcode code)
{
    const Library &l = library();
    return l.loaded ? l.easy_strerror(code) : "libcurl is not loaded";
}

curl_slist *slist_append(curl_slist *list, const char *line)
{
    const Library &l = library();
    return l.loaded ? l.slist_append(list, line) : nullptr;
}

void slist_free_all(curl_slist *list)
{
    const Library &l = library();
    if (l.loaded)
        l.slist_free_all(list);
}

CURLM *multi_init()
{
    const Library &l = library();
    return l.loaded ? l.multi_init() : nullptr;
}

CURLMcode multi_cleanup(CURLM *multi)
{
    const Library &l = library();
    return l.loaded ? l.multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode multi_add_handle(CURLM *multi, CURL *handle)
{
    const Library &l = library();
    return l.loaded ? l.multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode multi_remove_handle(CURLM *multi, CURL *handle)
{
    const Library &l = library();
    return l.loaded ? l.multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode multi_perform(CURLM *multi, int *running)
{
    const Library &l = library();
    return l.loaded ? l.multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg *multi_info_read(CURLM *multi, int *queued)
{
    const Library &l = library();
    return l.loaded ? l.multi_info_read(multi, queued) : nullptr;
}

CURLMcode multi_poll(CURLM *multi, curl_waitfd *extra, unsigned count, int timeoutMs, int *ready)
{
    const Library &l = library();
    return l.loaded ? l.multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode multi_wakeup(CURLM *multi)
{
    const Library &l = library();
    return l.loaded ? l.multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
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
