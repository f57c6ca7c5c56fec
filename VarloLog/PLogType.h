#pragma once

// Kind of a usage record; records of a kind from 2 on are never sent.
enum class PLogType : int {
    Init = 0, // the start-up record
    Event = 1, // every other record
};
