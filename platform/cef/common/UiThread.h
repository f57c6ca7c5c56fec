#pragma once

// The engine's UI thread (the application's thread) for the layer's own code.

#include <functional>

namespace tevcef {
namespace internal {

// Runs f on the UI thread: at once when already there, else posted.
void runOnUi(std::function<void()> f);
void postToUi(std::function<void()> f);

} // namespace internal
} // namespace tevcef
