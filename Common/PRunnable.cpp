/*
 * Holds a callable until run() calls it; an empty one is skipped.
 */
#include "PRunnable.h"

#include <utility>

PRunnable::PRunnable(std::function<void()> function, QObject *parent)
    : QObject(parent), m_function(std::move(function))
{
}

void PRunnable::run()
{
    if (m_function)
        m_function();
}
