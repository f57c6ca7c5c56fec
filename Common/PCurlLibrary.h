#pragma once

// libcurl's entry points, loaded with the library at the first call (from any thread) instead
// of with the program: libcurl and the libraries it needs are a fifth of what the programs would
// otherwise load before main, and most runs use them late or never. Types and constants come
// from <curl/curl.h> as usual; the calls go through the functions below, named after libcurl's
// own without the "curl_" prefix.
//
// The first call also initialises libcurl (curl_global_init with CURL_GLOBAL_ALL) and logs the
// library's version (Info); it stays loaded and initialised to the end of the process. When the
// library cannot be loaded, one Error line says why, and every call fails the way libcurl
// reports a set-up that failed: no handle, CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR.
#include <curl/curl.h>

#include <type_traits>

namespace pcurl {

// The name the library is loaded by.
extern const char kLibraryName[];

CURL *easy_init();
CURLcode easy_perform(CURL *handle);
void easy_cleanup(CURL *handle);
const char *easy_strerror(CURLcode code);

curl_slist *slist_append(curl_slist *list, const char *line);
void slist_free_all(curl_slist *list);

CURLM *multi_init();
CURLMcode multi_cleanup(CURLM *multi);
CURLMcode multi_add_handle(CURLM *multi, CURL *handle);
CURLMcode multi_remove_handle(CURLM *multi, CURL *handle);
CURLMcode multi_perform(CURLM *multi, int *running);
CURLMsg *multi_info_read(CURLM *multi, int *queued);
CURLMcode multi_poll(CURLM *multi, curl_waitfd *extra, unsigned count, int timeoutMs, int *ready);
CURLMcode multi_wakeup(CURLM *multi);

namespace detail {
using SetoptFunction = CURLcode (*)(CURL *, CURLoption, ...);
using GetinfoFunction = CURLcode (*)(CURL *, CURLINFO, ...);
// nullptr when the library is not loaded.
SetoptFunction setopt();
GetinfoFunction getinfo();
} // namespace detail

// curl_easy_setopt. A number narrower than long (an int, an enumerator) is passed as the long
// libcurl reads.
template<typename T> CURLcode easy_setopt(CURL *handle, CURLoption option, T value)
{
    const detail::SetoptFunction setopt = detail::setopt();
    if (!setopt)
        return CURLE_FAILED_INIT;
    if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) < sizeof(long))
        return setopt(handle, option, static_cast<long>(value));
    else
        return setopt(handle, option, value);
}

// curl_easy_getinfo.
template<typename T> CURLcode easy_getinfo(CURL *handle, CURLINFO info, T *value)
{
    const detail::GetinfoFunction getinfo = detail::getinfo();
    return getinfo ? getinfo(handle, info, value) : CURLE_FAILED_INIT;
}

} // namespace pcurl
