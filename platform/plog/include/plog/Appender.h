#pragma once

namespace plog {

class Record;

// Receives the records a logger admits.
class IAppender
{
public:
    virtual ~IAppender() = default;
    virtual void write(const Record &record) = 0;
};

} // namespace plog
