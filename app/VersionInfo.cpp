/*
 * Gathers the application, database, JUCE, system, processor and API host details into one text,
 * reading the processor's names straight from CPUID on x86 and from JUCE elsewhere.
 */
#include "app/VersionInfo.h"

#include "core/Options.h"
#include "database/server/SchemaUpdater.h"

#include <juce_events/juce_events.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace VersionInfo
{
namespace
{
juce::String applicationVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}
} // namespace

juce::String getCpuVendor()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid (0, &eax, &ebx, &ecx, &edx) == 0)
        return {};

    // Twelve characters and a terminating zero. CPUID leaf 0 spreads the name over EBX, EDX and
    // ECX in that order, hence the offsets 0, 4 and 8 below.
    char vendor[13] {};
    std::memcpy (vendor, &ebx, 4);
    std::memcpy (vendor + 4, &edx, 4);
    std::memcpy (vendor + 8, &ecx, 4);
    return juce::String (vendor);
#else
    return juce::SystemStats::getCpuVendor();
#endif
}

juce::String getCpuBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0x80000000 reports the highest extended leaf; the brand needs 0x80000002 to 0x80000004,
    // so a lower answer gives an empty string.
    if (__get_cpuid (0x80000000, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000004)
        return {};

    // Three leaves of 16 bytes make 48, and the last byte stays zero as the terminator; the third
    // leaf fills bytes 32 to 47.
    char brand[49] {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        unsigned int regs[4] {};
        __get_cpuid (0x80000002 + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy (brand + leaf * 16, regs, 16);
    }
    return juce::String (brand).trim();
#else
    return juce::SystemStats::getCpuModel().trim();
#endif
}

juce::String getVersionInfoText()
{
    juce::StringArray lines;
    lines.add ("Version Info:");
    lines.add ("Orvanta:" + applicationVersion());
    lines.add ("Database:" + juce::String (SchemaUpdater::currentVersion));
    lines.add ("JUCE:" + juce::SystemStats::getJUCEVersion());
    lines.add ("OS:" + juce::SystemStats::getOperatingSystemName());
    lines.add ("CPU:" + getCpuVendor() + ":" + getCpuBrand());
    lines.add ("API:" + Options::getInternalApiHostUrl());
    return lines.joinIntoString ("\r\n");
}

juce::String getVersionString() { return "Orvanta v" + applicationVersion(); }
} // namespace VersionInfo
