#pragma once

// The record statement:
//
//     PLOG_RECORD(plog::verbose) << "Received message:" << name;
//
// writes one record to the process-wide logger of instance 0 (plog::get()) when it exists and
// admits the severity. The record's text is the source file's path relative to the source tree,
// ": ", then the streamed items without separators (QString as UTF-8, C strings, integers in
// decimal, pointers as "0x..." hex). When no logger admits the record, the items are not
// evaluated. PLOG_RECORD_(id, severity) does the same for logger instance `id`.

#include "plog/Logger.h"
#include "plog/Record.h"
#include "plog/Severity.h"

namespace plog {
namespace detail {

// `file` (as __FILE__ names it) relative to the source tree; unchanged when it lies outside.
const char *relativePath(const char *file);

template<int instanceId> class RecordStatement
{
public:
    RecordStatement(Severity severity, const char *file) : m_record(severity)
    {
        m_record << relativePath(file) << ": ";
    }
    ~RecordStatement() { writeRecord<instanceId>(m_record); }
    RecordStatement(const RecordStatement &) = delete;
    RecordStatement &operator=(const RecordStatement &) = delete;

    Record &record() { return m_record; }

private:
    Record m_record;
};

} // namespace detail
} // namespace plog

#define PLOG_RECORD_(instanceId, severity)                                                         \
    if (!::plog::detail::mayWrite<instanceId>(severity)) {                                         \
    } else                                                                                         \
        ::plog::detail::RecordStatement<instanceId>((severity), __FILE__).record()

#define PLOG_RECORD(severity) PLOG_RECORD_(0, severity)
