#pragma once

namespace QsLogging {

// Log levels; a statement of level L is written when the logger's minimum level is <= L.
enum Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5, Off = 6 };

// Level texts of the log line; all but Off's are five characters wide.
static const char TraceString[] = "TRACE";
static const char DebugString[] = "DEBUG";
static const char InfoString[] = "INFO ";
static const char WarnString[] = "WARN ";
static const char ErrorString[] = "ERROR";
static const char FatalString[] = "FATAL";

// Time format of the log line.
static const char fmtDateTime[] = "yyyy-MM-dd hh:mm:ss.zzz";

// The level's text; empty for Off. A value outside Trace..Off is a programming error.
const char *LevelToText(Level level);

} // namespace QsLogging
