#pragma once

#include "database/server/CompareVersions.h"

#include <juce_core/juce_core.h>

// What the application tells about its versions. The dotted-version
// comparison (compareVersions) is the database server code's, which checks
// the mongod version with it.
namespace VersionInfo
{
// The block written to the log at every start: seven "Label:value" lines
// joined with CR LF, no line end after the last:
// "Version Info:", "Orvanta:" (the application version, empty without an
// application object), "Database:" (the schema version this build writes),
// "JUCE:" (the framework version in use), "OS:", "CPU:" (vendor ":" brand)
// and "API:" (the service base URL in use).
juce::String getVersionInfoText();

// "Orvanta v" followed by the application version, as the About panel shows it.
juce::String getVersionString();

// The processor's vendor text and brand string (the processor
// identification leaves 0 and 0x80000002 to 0x80000004; white space around
// the brand trimmed, empty when the processor has no brand string).
juce::String getCpuVendor();
juce::String getCpuBrand();
} // namespace VersionInfo
