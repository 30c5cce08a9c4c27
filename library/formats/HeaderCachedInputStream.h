#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace formats
{
// An input stream over another that keeps a few aligned blocks of it in
// memory, so that a header walk (many small reads of chunk headers and
// bodies at scattered positions) costs one read of the source per block
// instead of a seek and a read per item. Reads of a block's size or more go
// straight to the source. The source's length is asked once.
class HeaderCachedInputStream : public juce::InputStream
{
public:
    // Owns the source unless release() is called.
    explicit HeaderCachedInputStream (juce::InputStream* source);
    ~HeaderCachedInputStream() override;

    // Gives the source back to the caller, who owns it from then on.
    juce::InputStream* release() noexcept;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    static constexpr int blockSize = 8192;
    static constexpr int maxBlocks = 4;

private:
    struct Block
    {
        juce::int64 start = -1;
        int size = 0;
        juce::HeapBlock<char> bytes;
    };

    const Block* blockFor (juce::int64 position);
    int readFromSource (void* dest, juce::int64 at, int numBytes);

    std::unique_ptr<juce::InputStream> source;
    juce::int64 position = 0;
    juce::int64 totalLength = -1;
    Block blocks[maxBlocks];
    int nextVictim = 0;

    JUCE_DECLARE_NON_COPYABLE (HeaderCachedInputStream)
};
} // namespace formats
