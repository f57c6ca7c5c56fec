/*
 * Implements strings whose length and spare capacity sit in a header just before the text, so the
 * handle also works as a C string. Functions that grow or shrink the allocation may move it:
 * callers must continue with the returned handle and drop the old one. When such a reallocation
 * fails they return nullptr and the old string stays valid and still has to be freed.
 */
#include "sds.h"

#include "log_define.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const size_t SDS_MAX_PREALLOC = 1024 * 1024;

// The extra byte holds the terminator and is counted in neither len nor free. The first len bytes
// are left for the caller to fill.
static sds sds_alloc(size_t len, size_t avail)
{
    sdshdr *sh = static_cast<sdshdr *>(malloc(sizeof(sdshdr) + len + avail + 1));
    if (sh == nullptr)
        return nullptr;
    sh->len = static_cast<uint32_t>(len);
    sh->free = static_cast<uint32_t>(avail);
    sh->buf[len] = '\0';
    return sh->buf;
}

sds sdsnewlen(const void *init, size_t initlen)
{
    sds s = sds_alloc(initlen, 0);
    if (s == nullptr)
        return nullptr;
    if (initlen > 0) {
        // A null source with a length gives that many zero bytes.
        if (init != nullptr)
            memcpy(s, init, initlen);
        else
            memset(s, 0, initlen);
    }
    return s;
}

sds sdsnewEmpty(size_t preAlloclen)
{
    sds s = sds_alloc(0, preAlloclen);
    if (s != nullptr)
        s[0] = '\0';
    return s;
}

sds sdsempty(void)
{
    return sdsnewlen("", 0);
}

sds sdsnew(const char *init)
{
    const size_t initlen = init == nullptr ? 0 : strlen(init);
    return sdsnewlen(init, initlen);
}

sds sdsdup(const sds s)
{
    if (s == nullptr)
        return nullptr;
    return sdsnewlen(s, sdslen(s));
}

void sdsfree(sds s)
{
    if (s == nullptr)
        return;
    free(sds_header(s));
}

// For use after the text was cut by writing a terminator into it. With len 10 and free 0, a '\0'
// at index 4 gives len 4 and free 6.
void sdsupdatelen(sds s)
{
    sdshdr *sh = sds_header(s);
    const uint32_t reallen = static_cast<uint32_t>(strlen(s));
    sh->free += sh->len - reallen;
    sh->len = reallen;
}

// Keeps the allocation, so the string can be refilled without a new one.
void sdsclear(sds s)
{
    sdshdr *sh = sds_header(s);
    sh->free += sh->len;
    sh->len = 0;
    sh->buf[0] = '\0';
}

// Changes only the spare capacity, never the length. Over-allocating makes repeated appends cheap:
// with len 10 and free 2, adding 5 needs 15, which doubles to 30 and leaves free at 20. From 1 MiB
// on, a fixed 1 MiB is added.
sds sdsMakeRoomFor(sds s, size_t addlen)
{
    sdshdr *sh = sds_header(s);
    if (sh->free >= addlen)
        return s;
    const size_t len = sh->len;
    size_t newlen = len + addlen;
    if (newlen < SDS_MAX_PREALLOC)
        newlen *= 2;
    else
        newlen += SDS_MAX_PREALLOC;
    sdshdr *newsh = static_cast<sdshdr *>(realloc(sh, sizeof(sdshdr) + newlen + 1));
    if (newsh == nullptr)
        return nullptr;
    newsh->free = static_cast<uint32_t>(newlen - len);
    return newsh->buf;
}

sds sdsRemoveFreeSpace(sds s)
{
    sdshdr *sh = sds_header(s);
    sdshdr *newsh = static_cast<sdshdr *>(realloc(sh, sizeof(sdshdr) + sh->len + 1));
    if (newsh == nullptr)
        return nullptr;
    newsh->free = 0;
    return newsh->buf;
}

size_t sdsAllocSize(sds s)
{
    const sdshdr *sh = sds_header(s);
    return sizeof(sdshdr) + sh->len + sh->free + 1;
}

// Accounts for bytes the caller has already written behind the text, or trims the end when
// negative. Len 3 and free 5 with an increment of 2 become 5 and 3.
void sdsIncrLen(sds s, int incr)
{
    sdshdr *sh = sds_header(s);
    if (incr >= 0)
        LOG_CHECK_TEXT(sh->free >= (unsigned int)incr, "sh->free >= (unsigned int) incr");
    else
        LOG_CHECK_TEXT(sh->len >= (unsigned int)(-incr), "sh->len >= (unsigned int) (-incr)");
    sh->len += incr;
    sh->free -= incr;
    s[sh->len] = '\0';
}

sds sdsgrowzero(sds s, size_t len)
{
    const size_t curlen = sdslen(s);
    if (len <= curlen)
        return s;
    s = sdsMakeRoomFor(s, len - curlen);
    if (s == nullptr)
        return nullptr;
    sdshdr *sh = sds_header(s);
    // The extra byte clears the terminator position as well.
    memset(s + curlen, 0, len - curlen + 1);
    const size_t totlen = sh->len + sh->free;
    sh->len = static_cast<uint32_t>(len);
    sh->free = static_cast<uint32_t>(totlen - len);
    return s;
}

// The source must not point into s, since making room may move the string.
sds sdscatlen(sds s, const void *t, size_t len)
{
    const size_t curlen = sdslen(s);
    s = sdsMakeRoomFor(s, len);
    if (s == nullptr)
        return nullptr;
    sdshdr *sh = sds_header(s);
    if (len > 0)
        memcpy(s + curlen, t, len);
    sh->len = static_cast<uint32_t>(curlen + len);
    // The header was read again after making room, so free covers len and the subtraction cannot
    // wrap.
    sh->free = static_cast<uint32_t>(sh->free - len);
    s[curlen + len] = '\0';
    return s;
}

sds sdscatchar(sds s, char c)
{
    return sdscatlen(s, &c, 1);
}

sds sdscat(sds s, const char *t)
{
    if (s == nullptr || t == nullptr)
        return s;
    return sdscatlen(s, t, strlen(t));
}

sds sdscatsds(sds s, const sds t)
{
    return sdscatlen(s, t, sdslen(t));
}

sds sdscpylen(sds s, const char *t, size_t len)
{
    sdshdr *sh = sds_header(s);
    const size_t totlen = sh->free + sh->len;
    if (totlen < len) {
        // Capacity below len implies that sh->len is below it too, so the difference cannot wrap.
        s = sdsMakeRoomFor(s, len - sh->len);
        if (s == nullptr)
            return nullptr;
        sh = sds_header(s);
    }
    const size_t capacity = sh->free + sh->len;
    if (len > 0)
        memcpy(s, t, len);
    s[len] = '\0';
    sh->len = static_cast<uint32_t>(len);
    sh->free = static_cast<uint32_t>(capacity - len);
    return s;
}

sds sdscpy(sds s, const char *t)
{
    return sdscpylen(s, t, strlen(t));
}

sds sdscatvprintf(sds s, const char *fmt, va_list ap)
{
    char staticbuf[1024];
    // Twice the format length is a first guess; up to 1024 bytes the stack buffer serves and no
    // allocation is needed.
    size_t buflen = strlen(fmt) * 2;
    char *buf;
    if (buflen > sizeof(staticbuf)) {
        buf = static_cast<char *>(malloc(buflen));
        if (buf == nullptr)
            return nullptr;
    } else {
        buf = staticbuf;
        buflen = sizeof(staticbuf);
    }

    // A non-zero byte at buflen - 2 after formatting means the output may have been cut.
    for (;;) {
        // With 1024 bytes, 1022 characters put the terminator on this byte and are accepted; 1023
        // would fit too, but cover it and cause a retry with 2048.
        buf[buflen - 2] = '\0';
        va_list cpy;
        // Formatting consumes the argument list, so each round works on its own copy.
        va_copy(cpy, ap);
        vsnprintf(buf, buflen, fmt, cpy);
        va_end(cpy);
        if (buf[buflen - 2] == '\0')
            break;
        if (buf != staticbuf)
            free(buf);
        buflen *= 2;
        buf = static_cast<char *>(malloc(buflen));
        if (buf == nullptr)
            return nullptr;
    }

    // The append measures with strlen, so output after an embedded zero byte is lost.
    sds t = sdscat(s, buf);
    if (buf != staticbuf)
        free(buf);
    return t;
}

sds sdscatprintf(sds s, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    sds t = sdscatvprintf(s, fmt, ap);
    va_end(ap);
    return t;
}
