#pragma once

#include "ReplyShaper.h"
#include "ServiceStandIn.h"

#include <juce_core/juce_core.h>

namespace orvanta::cloudtest
{
// The stand-in of this test process, started on first use; the
// "InternalApiHostUrl" setting points at it.
ServiceStandIn& service();
// The reply shaper of this test process, started on first use.
ReplyShaper& shaper();
// Signs "ada" in once per process (again after a reset of the service).
void signInAda();
// The whole log of this test process so far.
juce::String logText();
// Whether the log holds any secret handed out during the run.
juce::StringArray secretsInLog();
} // namespace orvanta::cloudtest

#define ORV_REQUIRE_SERVICE() ASSERT_TRUE (orvanta::cloudtest::service().isRunning()) << orvanta::cloudtest::service().getError().toStdString()
#define ORV_REQUIRE_SHAPER() ASSERT_TRUE (orvanta::cloudtest::shaper().isRunning()) << orvanta::cloudtest::shaper().getError().toStdString()
