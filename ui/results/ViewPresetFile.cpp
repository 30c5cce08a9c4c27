#include "ui/results/ViewPresetFile.h"

#include "core/Options.h"
#include "core/VeskLogger.h"

std::optional<juce::String> ViewPresetFile::readColumnLayout (const juce::File& file, const juce::String& prefix)
{
    if (file.getSize() > maxFileSize)
    {
        VeskLogger::getInstance().logWarning (prefix, "view preset is too large, ignored: " + file.getFullPathName());
        return std::nullopt;
    }

    // Read as the options file is (its nesting bounded before it is parsed,
    // by a parser that cannot loop on malformed text); what the table header
    // then parses is the document as written again, well-formed and shallow.
    const auto xml = Options::parseOptionsText (file.loadFileAsString());
    if (xml == nullptr || ! xml->hasTagName ("TABLELAYOUT"))
    {
        VeskLogger::getInstance().logWarning (prefix, "view preset is not a column layout, ignored: " + file.getFullPathName());
        return std::nullopt;
    }
    // Not written on a single line: the writer then passes no line end to a
    // child element after a text, which still wraps long attribute lists.
    return xml->toString (juce::XmlElement::TextFormat().withoutHeader());
}
