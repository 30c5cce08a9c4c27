#pragma once

#include "cloud/api/UrlThreadJob.h"

#include <juce_graphics/juce_graphics.h>

// Fetches one picture with a plain GET and decodes it with the image
// formats JUCE knows.
class ImageRequestJob : public UrlThreadJob<juce::Image>
{
public:
    ImageRequestJob (juce::URL url, Callback callback);
    ~ImageRequestJob() override;

    JobStatus runJob() override;

private:
    void runRequest();
};
