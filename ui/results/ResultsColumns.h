#pragma once

// Column ids of the results table that are drawn or handled specially (the
// ids of the sound field schema), the display-flag bits of a row, and the
// maker's name and web address shown in the URL column of its own sounds.
namespace ResultsColumns
{
constexpr int location = 1;
constexpr int fileName = 3;
constexpr int duration = 9;
constexpr int url = 38;
constexpr int popularity = 65;
constexpr int rating = 66;
constexpr int timeAdded = 67;
constexpr int timeModified = 68;
constexpr int target = 87;
constexpr int tag = 89;

constexpr int auditionedFlag = 1; // played since the application started
constexpr int sentFlag = 2; // sent through the exporter since the application started
constexpr int fileMissingFlag = 8; // the path remapper did not find its file

inline constexpr const char* makerName = "Quillfen";
inline constexpr const char* makerWebAddress = "https://www.quillfen.com";
} // namespace ResultsColumns
