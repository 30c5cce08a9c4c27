#pragma once

#include <gtest/gtest.h>

namespace orvanta::test
{
// Whether an X display can be opened (DISPLAY names a server that answers).
// Asked once per process.
bool hasDisplay();

// Base of the fixtures whose tests open windows, move the keyboard focus or
// use the clipboard. Without a display such a test is skipped, saying why,
// before any of it runs (the fixture's members are still built, and must not
// need the display for that). The test command runs everything under a
// virtual X server, where these tests run.
class DisplayTest : public ::testing::Test
{
protected:
    DisplayTest();
};
} // namespace orvanta::test
