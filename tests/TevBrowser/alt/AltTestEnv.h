#pragma once

#include "TestHttpServer.h"

namespace alttest {

// The warehouse system's server for every alt test (environment "daily", its host the local
// server): device registration and the warehouse lookup reach it, never a real host. Started by
// main() before any test.
tevtest::TestHttpServer &warehouseServer();

} // namespace alttest
