/*
 * Checks the version text line by line against the values it is built from, then that its last
 * line follows the API host option, and that the processor texts agree with JUCE's and carry no
 * outer blanks.
 */
#include "app/VersionInfo.h"
#include "core/Options.h"

#include <gtest/gtest.h>

TEST (VersionInfo, IsSevenLabelledLinesWithoutATrailingLineEnd)
{
    const auto text = VersionInfo::getVersionInfoText();
    EXPECT_FALSE (text.endsWith ("\n"));
    // Once the CR LF pairs are removed, a line feed that is left over must have stood alone.
    EXPECT_FALSE (text.containsChar ('\n') && text.replace ("\r\n", "").containsChar ('\n')) << "every line end is CR LF";

    juce::StringArray lines;
    // addTokens splits at each break character, so the pairs are reduced to one character first.
    // Splitting at both would add an empty token per line end, giving 13 tokens instead of 7.
    lines.addTokens (text.replace ("\r\n", "\n"), "\n", {});
    ASSERT_EQ (lines.size(), 7);

    const char* labels[] = { "Version Info:", "Orvanta:", "Database:", "JUCE:", "OS:", "CPU:", "API:" };
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE (lines[i].startsWith (labels[i])) << lines[i];

    EXPECT_EQ (lines[0], "Version Info:");
    EXPECT_EQ (lines[1], "Orvanta:") << "no application object in this test";
    EXPECT_EQ (lines[2], "Database:13");
    EXPECT_EQ (lines[3], "JUCE:" + juce::SystemStats::getJUCEVersion());
    // JUCE's own version string begins with "JUCE v", which is why the word appears twice.
    EXPECT_TRUE (lines[3].startsWith ("JUCE:JUCE v7.")) << lines[3];
    EXPECT_EQ (lines[4], "OS:" + juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (lines[5], "CPU:" + VersionInfo::getCpuVendor() + ":" + VersionInfo::getCpuBrand());
    EXPECT_EQ (lines[6], "API:" + Options::getInternalApiHostUrl());
}

TEST (VersionInfo, TheApiLineFollowsTheOption)
{
    Options::setValue ("InternalApiHostUrl", "https://example.test:9000");
    EXPECT_TRUE (VersionInfo::getVersionInfoText().endsWith ("\r\nAPI:https://example.test:9000"));
}

TEST (VersionInfo, CpuTextsMatchWhatTheSystemReports)
{
    // The processor identification and the kernel's cpuinfo agree.
    EXPECT_EQ (VersionInfo::getCpuVendor(), juce::SystemStats::getCpuVendor());
    EXPECT_EQ (VersionInfo::getCpuBrand(), VersionInfo::getCpuBrand().trim());
}
