#include "cloud/api/ImageRequestJob.h"

#include "core/VeskLogger.h"

ImageRequestJob::ImageRequestJob (juce::URL requestUrl, Callback cb)
    : UrlThreadJob<juce::Image> (std::move (requestUrl), std::move (cb), true)
{
}

ImageRequestJob::~ImageRequestJob() = default;

juce::ThreadPoolJob::JobStatus ImageRequestJob::runJob()
{
    runStarted = true;
    runRequest();
    return jobHasFinished;
}

void ImageRequestJob::runRequest()
{
    if (shouldExit())
        return complete ({}, JobCode::stopped);

    stream = std::make_shared<juce::WebInputStream> (url, false);
    if (! connectStream() || stream->getStatusCode() == 0)
    {
        if (shouldExit())
            return complete ({}, JobCode::stopped);
        VeskLogger::getInstance().logError ("ImageRequestJob:runJob", "Failed to connect to QFN API");
        return complete ({}, JobCode::noConnection);
    }

    if (shouldExit())
        return complete ({}, JobCode::stopped);

    const int httpCode = stream->getStatusCode();
    if (httpCode < 200 || httpCode >= 300)
    {
        stream->readEntireStreamAsString();
        return complete ({}, JobCode::httpError);
    }

    juce::MemoryBlock bytes;
    char buffer[4096];
    while (! shouldExit() && ! stream->isExhausted() && ! stream->isError())
    {
        const int n = stream->read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        bytes.append (buffer, (size_t) n);
    }

    const bool open = ! stream->isError();
    if (! shouldExit() && open && bytes.getSize() > 0)
    {
        auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        if (shouldExit())
            return complete ({}, JobCode::stopped);
        return complete (image, JobCode::decoded);
    }

    if (! open)
        return complete ({}, JobCode::noConnection);
    complete ({}, bytes.getSize() == 0 ? JobCode::emptyImage : JobCode::stopped);
}
