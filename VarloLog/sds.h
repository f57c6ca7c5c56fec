#pragma once

// Growable byte strings. A handle points at the characters; a header of two unsigned 32-bit
// counts (bytes in use, spare bytes) sits right in front of them, and the characters are
// always followed by a zero byte. Every operation that may grow returns the (possibly moved)
// handle, which replaces the caller's; a failed allocation returns nullptr.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef char *sds;

struct sdshdr
{
    uint32_t len;
    uint32_t free;
    char buf[];
};

inline sdshdr *sds_header(const sds s)
{
    return reinterpret_cast<sdshdr *>(s - sizeof(sdshdr));
}

inline size_t sdslen(const sds s)
{
    return sds_header(s)->len;
}

inline size_t sdsavail(const sds s)
{
    return sds_header(s)->free;
}

sds sdsnewlen(const void *init, size_t initlen);
sds sdsnewEmpty(size_t preAlloclen);
sds sdsempty(void);
sds sdsnew(const char *init);
sds sdsdup(const sds s);
void sdsfree(sds s);
void sdsupdatelen(sds s);
void sdsclear(sds s);
sds sdsMakeRoomFor(sds s, size_t addlen);
sds sdsRemoveFreeSpace(sds s);
size_t sdsAllocSize(sds s);
void sdsIncrLen(sds s, int incr);
sds sdsgrowzero(sds s, size_t len);
sds sdscatlen(sds s, const void *t, size_t len);
sds sdscatchar(sds s, char c);
sds sdscat(sds s, const char *t);
sds sdscatsds(sds s, const sds t);
sds sdscpylen(sds s, const char *t, size_t len);
sds sdscpy(sds s, const char *t);
sds sdscatvprintf(sds s, const char *fmt, va_list ap);
sds sdscatprintf(sds s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
