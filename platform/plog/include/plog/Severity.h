#pragma once

namespace plog {

// Record severities; a logger admits a record when its severity is less than or equal to the
// logger's maximum severity.
enum Severity { none = 0, fatal = 1, error = 2, warning = 3, info = 4, debug = 5, verbose = 6 };

} // namespace plog
