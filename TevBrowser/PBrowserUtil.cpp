#include "PBrowserUtil.h"

PBrowserUtil::PBrowserUtil(QObject *parent) : QObject(parent) { }

PBrowserUtil *PBrowserUtil::instance()
{
    static PBrowserUtil registry(nullptr);
    return &registry;
}

bool PBrowserUtil::isNewBrowser()
{
    return false;
}

QObject *PBrowserUtil::getCurrentBrowserContext() const
{
    return m_currentBrowserContext.data();
}

void PBrowserUtil::setCurrentBrowserContext(QObject *context)
{
    m_currentBrowserContext = context;
}
