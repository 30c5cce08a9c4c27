/*
 * Calls the audio device callback by hand, without hardware, and looks at what it leaves in an
 * output buffer that was full of garbage. One test expects silence with no transport and then with
 * an idle one. The other feeds a constant 0.5 through reader, looping source, transport and
 * player, and expects it in both channels.
 */
#include "PlaybackTestHelpers.h"

#include "playback/LoopingAudioSource.h"
#include "playback/PlaybackDeviceCallback.h"
#include "playback/ReversingAudioFormatReaderSource.h"

#include <gtest/gtest.h>

using namespace playbacktest;

namespace
{
// A device's output as planar channel pointers, pre-filled with a non-zero value so that a block
// left unwritten cannot pass for silence. The pointers aim into data's own storage, so data must
// keep its size once they are collected.
struct DeviceBuffers
{
    DeviceBuffers (int channels, int frames, float garbage)
        : data (channels, frames)
    {
        for (int c = 0; c < channels; ++c)
        {
            juce::FloatVectorOperations::fill (data.getWritePointer (c), garbage, frames);
            pointers.add (data.getWritePointer (c));
        }
    }
    juce::AudioBuffer<float> data;
    juce::Array<float*> pointers;
};
} // namespace

TEST (PlaybackDeviceCallback, ClearsTheOutputWhenNothingPlays)
{
    juce::AudioSourcePlayer player;
    juce::CriticalSection lock;
    ReversibleAudioTransportSource* transport = nullptr;
    PlaybackDeviceCallback callback (player, lock, [&] { return transport; });

    DeviceBuffers out (2, 256, 0.9f);
    callback.audioDeviceIOCallbackWithContext (nullptr, 0, out.pointers.getRawDataPointer(), 2, 256, {});
    EXPECT_EQ (out.data.getMagnitude (0, 256), 0.0f);

    // A transport without a source, or one that is stopped, is silent too.
    ReversibleAudioTransportSource idle;
    // The lambda captured transport by reference, so this assignment reaches the callback already
    // built above.
    transport = &idle;
    player.setSource (&idle);
    idle.prepareToPlay (256, 48000.0);
    DeviceBuffers again (2, 256, -0.4f);
    callback.audioDeviceIOCallbackWithContext (nullptr, 0, again.pointers.getRawDataPointer(), 2, 256, {});
    EXPECT_EQ (again.data.getMagnitude (0, 256), 0.0f);
    player.setSource (nullptr);
}

TEST (PlaybackDeviceCallback, PassesPlayingBlocksToThePlayer)
{
    auto group = makeGroup ({ makeConstant (2, 48000, 48000.0, 0.5f) });
    ReversingAudioFormatReaderSource reader (group);
    LoopingAudioSource looping (&reader, 2);
    looping.setPlayRange (0.0, 1.0);
    ReversibleAudioTransportSource transport;
    transport.setSource (&looping, 0, nullptr, 48000.0, 2);

    juce::AudioSourcePlayer player;
    juce::CriticalSection lock;
    PlaybackDeviceCallback callback (player, lock, [&] { return &transport; });
    int after = 0;
    // Adds 1 only while the transport reports playing, so a count of 1 shows one hook call for one
    // playing block.
    callback.afterBlock = [&] (ReversibleAudioTransportSource& t) { after += t.isPlaying() ? 1 : 0; };

    player.setSource (&transport);
    player.prepareToPlay (48000.0, 256);
    transport.start();

    DeviceBuffers out (2, 256, 0.9f);
    callback.audioDeviceIOCallbackWithContext (nullptr, 0, out.pointers.getRawDataPointer(), 2, 256, {});
    EXPECT_FLOAT_EQ (out.data.getSample (0, 100), 0.5f);
    EXPECT_FLOAT_EQ (out.data.getSample (1, 255), 0.5f);
    EXPECT_EQ (after, 1);

    // Detached from the outside in: the player drops the transport before the transport drops the
    // looping source.
    player.setSource (nullptr);
    transport.setSource (nullptr);
}
