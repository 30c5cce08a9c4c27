#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orvanta::test
{
// Whether an X display can be opened (DISPLAY names a server that answers).
// Asked once per process.
bool hasDisplay();

// Why a test that needs a display was skipped (names DISPLAY as it stands).
std::string noDisplayReason();

// Base of the fixtures whose tests open windows, move the keyboard focus or
// use the clipboard. Without a display such a test is skipped, saying why,
// before any of it runs (the fixture's members are still built, and must not
// need the display for that). The test command runs everything under a
// virtual X server, where these tests run.
// A fixture's SetUp runs after a skip too: one that opens a window starts
// with `if (IsSkipped()) return;`.
class DisplayTest : public ::testing::Test
{
protected:
    DisplayTest();
};
} // namespace orvanta::test

// The first line of a plain TEST that opens a window: without a display the
// test is skipped, saying why, before anything of it runs.
#define ORVANTA_SKIP_WITHOUT_DISPLAY() \
    if (! orvanta::test::hasDisplay()) \
    GTEST_SKIP() << orvanta::test::noDisplayReason()
