/*
 * Keeps one parsed drawable per path and hands out copies, so callers may recolour theirs; a
 * failed load is stored as an empty composite and not tried again.
 */
#include "collections/ui/RowIconCache.h"

#include "ui/look/IconImage.h"

#include <map>

namespace RowIconCache
{
std::unique_ptr<juce::Drawable> copyOf (const juce::String& relativePath)
{
    static std::map<juce::String, std::unique_ptr<juce::Drawable>> parsed;
    auto& entry = parsed[relativePath];
    if (entry == nullptr)
    {
        IconImage image (relativePath);
        entry = image.createCopy();
        if (entry == nullptr)
            entry = std::make_unique<juce::DrawableComposite>();
    }
    return entry->createCopy();
}
} // namespace RowIconCache
