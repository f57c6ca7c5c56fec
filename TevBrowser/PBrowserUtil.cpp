/*
 * Keeps one shared record of the current browser context, and beside it an atomic switch that is
 * independent of that record.
 */
#include "PBrowserUtil.h"

#include <atomic>

namespace {
std::atomic<bool> g_newBrowserForTesting{ false };
} // namespace

PBrowserUtil::PBrowserUtil(QObject *parent) : QObject(parent) { }

PBrowserUtil *PBrowserUtil::instance()
{
    // Built on the first call and kept until the program exits; callers must not delete it.
    static PBrowserUtil registry(nullptr);
    return &registry;
}

bool PBrowserUtil::isNewBrowser()
{
    return g_newBrowserForTesting.load();
}

void PBrowserUtil::setNewBrowserForTesting(bool on)
{
    g_newBrowserForTesting.store(on);
}

QObject *PBrowserUtil::getCurrentBrowserContext() const
{
    return m_currentBrowserContext.data();
}

void PBrowserUtil::setCurrentBrowserContext(QObject *context)
{
    m_currentBrowserContext = context;
}
