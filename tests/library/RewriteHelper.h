#pragma once

#include "library/formats/ChunkAudioFormat.h"

#include <functional>

namespace chunktest
{
// Captures the file's chunks with the format's own reader, lets the test
// change them and rewrites the file with the format: the sequence the
// application's metadata write follows.
bool rewriteWith (formats::ChunkAudioFormat& format, const juce::File& file, const std::function<void (formats::ChunkCollection&)>& change = {});
} // namespace chunktest
