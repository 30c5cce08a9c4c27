/*
 * Holds one factory for the whole process, which setFactory replaces and make calls, with
 * factoryLock guarding access to it.
 */
#include "database/server/SchemaUpdateProgress.h"

namespace
{
juce::CriticalSection factoryLock;

SchemaUpdateProgress::Factory& installedFactory()
{
    static SchemaUpdateProgress::Factory factory;
    return factory;
}
} // namespace

void SchemaUpdateProgress::setFactory (Factory factory)
{
    const juce::ScopedLock sl (factoryLock);
    installedFactory() = std::move (factory);
}

std::unique_ptr<SchemaUpdateProgress> SchemaUpdateProgress::make()
{
    Factory factory;
    {
        const juce::ScopedLock sl (factoryLock);
        factory = installedFactory();
    }
    // Called outside the lock, so making a view does not hold up setFactory.
    return factory ? factory() : nullptr;
}
