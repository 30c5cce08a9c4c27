/*
 * Fetches a picture and decodes it on the job's thread, so that the receiver gets a finished
 * juce::Image. Failures are reported with an empty image and a code that tells a stop, an HTTP
 * error, a broken connection and an empty body apart.
 */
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

    const auto* result = transferOrComplete (false, {}, "ImageRequestJob:runJob");
    if (result == nullptr)
        return;

    if (result->httpCode < 200 || result->httpCode >= 300)
        return complete ({}, JobCode::httpError);

    const auto& bytes = result->body;
    const bool open = ! result->closedEarly;
    if (! shouldExit() && open && bytes.getSize() > 0)
    {
        // Bytes of no known format give an invalid image, still reported as decoded;
        // QfnApiClient::onImageReply turns that into noImage.
        auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        if (shouldExit())
            return complete ({}, JobCode::stopped);
        return complete (image, JobCode::decoded);
    }

    if (! open)
        return complete ({}, JobCode::noConnection);
    // With the connection intact and bytes present, a stop request is the one reason left.
    complete ({}, bytes.getSize() == 0 ? JobCode::emptyImage : JobCode::stopped);
}
