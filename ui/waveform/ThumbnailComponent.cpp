/*
 * Reads sound files into audio thumbnails and paints their channels as stacked lanes. setFiles
 * opens a reader for each usable path, picks a resolution from its length and hands the reader to
 * a thumbnail that works on the cache given to the constructor. The thumbnails announce loading
 * progress through change messages, which trigger a repaint, so the waveform grows as data
 * arrives. No waveform is painted until setChannelEnableds has switched on at least one channel.
 */
#include "ui/waveform/ThumbnailComponent.h"

#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"

#include <algorithm>
#include <cmath>

ThumbnailComponent::ThumbnailComponent (juce::AudioThumbnailCache& cache)
    : thumbnailCache (&cache)
{
    formatManager.registerBasicFormats();
}

ThumbnailComponent::~ThumbnailComponent() { clear(); }

// The exponent is half the length in seconds, rounded down and held between 5 and 10: 15 seconds
// at 44100 Hz give floor(7.5) = 7 and so 128. Without a positive sample rate the result is 32.
int ThumbnailComponent::samplesPerThumbnailSample (juce::int64 lengthInSamples, double sampleRate)
{
    const auto exponent = sampleRate > 0.0 ? (int) std::floor ((double) lengthInSamples / (sampleRate * 2.0)) : 5;
    return 1 << juce::jlimit (5, 10, exponent);
}

bool ThumbnailComponent::setFiles (const juce::StringArray& files, juce::int64 expectedLengthInSamples)
{
    clear();
    multipleFiles = files.size() > 1;
    bool succeeded = false;

    for (auto& path : files)
    {
        // Paths that are empty, relative or missing leave the result as it is, so such an entry
        // after a good file does not turn success into failure.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
            continue;

        const juce::File file (path);
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
        if (reader == nullptr)
        {
            VeskLogger::getInstance().logError ("ThumbnailComponent::setFiles:", "Error! Unsupported audio file format, or corrupt file: " + path);
            succeeded = false;
            continue;
        }

        // Only the Ogg Vorbis reader is told its length: a partly downloaded
        // file is then measured by the sound's real length.
        if (expectedLengthInSamples > 0
            && dynamic_cast<juce::OggVorbisAudioFormat*> (formatManager.findFormatForFileExtension (file.getFileExtension())) != nullptr)
            reader->lengthInSamples = expectedLengthInSamples;

        const auto perPoint = samplesPerThumbnailSample (reader->lengthInSamples, reader->sampleRate);
        auto* thumbnail = new juce::AudioThumbnail (perPoint, formatManager, *thumbnailCache);
        // The thumbnail takes ownership of the reader. The hash of the path is the key of its
        // levels in the cache.
        thumbnail->setReader (reader.release(), file.hashCode());
        thumbnail->addChangeListener (this);
        thumbnails.add (thumbnail);
        succeeded = true;
    }
    return succeeded;
}

void ThumbnailComponent::clear()
{
    for (auto* thumbnail : thumbnails)
    {
        // Levels of a thumbnail that is still loading are dropped, so that a later setFiles for
        // the same path does not pick up a partial waveform from the cache.
        if (! thumbnail->isFullyLoaded())
            thumbnailCache->removeThumb (thumbnail->getHashCode());
        thumbnail->removeAllChangeListeners();
    }
    thumbnails.clear();
}

void ThumbnailComponent::forgetCachedData()
{
    for (auto* thumbnail : thumbnails)
        thumbnailCache->removeThumb (thumbnail->getHashCode());
}

void ThumbnailComponent::setRange (juce::Range<double> range)
{
    if (range.getStart() == startTime && range.getEnd() == endTime)
        return;
    startTime = range.getStart();
    endTime = range.getEnd();
    repaint();
}

void ThumbnailComponent::setVerticalZoom (double zoom)
{
    verticalZoom = (float) zoom;
    repaint();
}

void ThumbnailComponent::setChannelEnableds (juce::Array<bool> enableds)
{
    channelEnabled = std::move (enableds);
    repaint();
}

void ThumbnailComponent::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }

void ThumbnailComponent::paint (juce::Graphics& g)
{
    const int lanes = (int) std::count (channelEnabled.begin(), channelEnabled.end(), true);
    if (lanes == 0 || thumbnails.isEmpty())
        return;

    const int laneHeight = getHeight() / lanes;
    int y = 0;

    for (int i = 0; i < thumbnails.size(); ++i)
    {
        auto& thumbnail = *thumbnails.getUnchecked (i);
        if (thumbnail.getTotalLength() > 0.0)
        {
            const int channels = multipleFiles ? 1 : channelEnabled.size();
            for (int j = 0; j < channels; ++j)
            {
                // With several files j stays 0 and the flag index is the file index; with one file
                // i stays 0 and it is the channel index. A disabled channel is skipped without
                // moving y, so the enabled lanes close up.
                const int flag = i + j;
                if (flag >= channelEnabled.size() || ! channelEnabled.getUnchecked (flag))
                    continue;
                g.setColour (findColour (::ColourIds::waveform));
                thumbnail.drawChannel (g, { 0, y, getWidth(), laneHeight }, startTime, endTime, j, verticalZoom);
                y += laneHeight;
            }
        }
        else
        {
            g.setFont (14.0f);
            g.drawFittedText ("(No audio file selected)", 0, 0, getWidth(), getHeight(), juce::Justification::centred, 2, 0.0f);
        }
        g.setColour (findColour (::ColourIds::thumbnailPlaceholder));
    }
}
