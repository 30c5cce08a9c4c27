#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"

#include <gtest/gtest.h>

namespace
{
VeskSound makeSound (const juce::String& path, juce::var duration, juce::var channels, juce::StringArray multimono = {})
{
    VeskSound s;
    s.tree = juce::ValueTree (VeskSound::treeType);
    s.setProperty ("filePath", path);
    if (! duration.isVoid())
        s.setProperty ("durationSeconds", duration);
    if (! channels.isVoid())
        s.setProperty ("channelNumber", channels);
    if (! multimono.isEmpty())
    {
        juce::Array<juce::var> files;
        for (auto& f : multimono)
            files.add (f);
        s.setProperty ("multimonoFiles", files);
    }
    return s;
}
} // namespace

TEST (ClipModel, DefaultClipIsNotReadyAndGetFadeInAddsEmptyFades)
{
    ClipModel clip;
    EXPECT_FALSE (clip.isReady());
    EXPECT_EQ (clip.state.getNumChildren(), 0);
    EXPECT_FALSE (clip.getFadeIn().isValid());
    EXPECT_EQ (clip.state.getNumChildren(), 1);
    EXPECT_EQ (clip.state.getChild (0).getType(), ClipModel::fadesType);
    EXPECT_EQ (clip.state.getChild (0).getNumChildren(), 0);
}

TEST (ClipModel, NewClipCarriesEveryPropertyInOrder)
{
    ClipModel clip (makeSound ("/lib/Door Slam.01.wav", 2.5, "2"));
    ASSERT_TRUE (clip.isReady());

    const juce::StringArray order { "clipReady",
                                    "clipName",
                                    "clipId",
                                    "view_start",
                                    "view_end",
                                    "selection_valid",
                                    "selection_start",
                                    "selection_end",
                                    "base_gain",
                                    "base_transposition",
                                    "fade_in",
                                    "fade_out",
                                    "reverse",
                                    "groupId",
                                    "stream_from_disk",
                                    "mute",
                                    "solo",
                                    "weight",
                                    "sumToMono",
                                    "channelEnableds" };
    ASSERT_EQ (clip.state.getNumProperties(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (clip.state.getPropertyName (i).toString(), order[i]);

    EXPECT_EQ (clip.state["clipName"].toString(), "Door Slam.01");
    EXPECT_DOUBLE_EQ ((double) clip.state["view_end"], 2.5);
    EXPECT_DOUBLE_EQ ((double) clip.state["selection_end"], 2.5);
    EXPECT_DOUBLE_EQ ((double) clip.state["fade_in"], 0.001);
    EXPECT_EQ (clip.getChannelEnableds(), juce::Array<bool> ({ true, true }));

    const auto id = clip.state["clipId"].toString();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_NE (id, clip.state["groupId"].toString());
    ClipModel other (makeSound ("/lib/Door Slam.01.wav", 2.5, "2"));
    EXPECT_NE (id, other.state["clipId"].toString());

    auto fadeIn = clip.getFadeIn();
    ASSERT_TRUE (fadeIn.isValid());
    EXPECT_EQ (fadeIn.getNumProperties(), 10);
    EXPECT_EQ ((int) fadeIn["fadeType"], 0);
    EXPECT_DOUBLE_EQ ((double) fadeIn["fadeDecibelsMin"], -70.0);
    EXPECT_DOUBLE_EQ ((double) fadeIn["fadeSCurveY"], 0.5);
    EXPECT_EQ ((int) clip.getFadeOut()["fadeType"], 1);
    EXPECT_EQ (ids::fade::curveNames[2], "S Curve");
}

TEST (ClipModel, ChannelsDurationAndRanges)
{
    ClipModel multi (makeSound ("/a/x.wav", 1.0, "6", { "/a/x.L.wav", "/a/x.R.wav" }));
    EXPECT_EQ (multi.getChannelEnableds(), juce::Array<bool> ({ true, true }));
    EXPECT_EQ (multi.getFilePaths(), juce::StringArray ({ "/a/x.L.wav", "/a/x.R.wav" }));

    ClipModel noDuration (makeSound ("/a/y.wav", {}, {}));
    EXPECT_DOUBLE_EQ ((double) noDuration.state["view_end"], 0.0);
    EXPECT_DOUBLE_EQ (noDuration.getRangeEnd(), 0.0);
    EXPECT_TRUE (noDuration.getChannelEnableds().isEmpty());
    EXPECT_EQ (noDuration.getFilePaths(), juce::StringArray ({ "/a/y.wav" }));

    ClipModel clip (makeSound ("/a/z.wav", 4.0, "1"));
    clip.state.setProperty ("selection_start", 1.0, nullptr);
    clip.state.setProperty ("selection_end", 2.0, nullptr);
    EXPECT_DOUBLE_EQ (clip.getRangeStart(), 1.0);
    EXPECT_DOUBLE_EQ (clip.getRangeEnd(), 2.0);
    clip.state.setProperty ("selection_valid", 0.0, nullptr);
    EXPECT_FALSE (clip.hasSelection());
    EXPECT_DOUBLE_EQ (clip.getRangeStart(), 0.0);
    EXPECT_DOUBLE_EQ (clip.getRangeEnd(), 4.0);
    EXPECT_DOUBLE_EQ (clip.selection_start.get(), 1.0);
}

TEST (ClipModel, CopiesAreDeepAndFadesAreFoundByType)
{
    ClipModel source (makeSound ("/a/z.wav", 4.0, "2"));
    ClipModel copy (source);
    EXPECT_TRUE (copy.isReady());
    copy.setChannelEnableds ({ false, true });
    EXPECT_EQ (source.getChannelEnableds(), juce::Array<bool> ({ true, true }));

    // Changing the array inside the copy's var must not reach the source.
    if (auto* arr = copy.state.getProperty ("channelEnableds").getArray())
        arr->set (1, false);
    EXPECT_EQ (source.getChannelEnableds(), juce::Array<bool> ({ true, true }));

    int fadesChildren = 0;
    for (auto child : copy.state)
        fadesChildren += child.hasType (ClipModel::fadesType) ? 1 : 0;
    EXPECT_EQ (fadesChildren, 1);
    EXPECT_EQ (copy.fades.getNumChildren(), 2);

    ClipModel assigned;
    assigned = source;
    EXPECT_TRUE (assigned.isReady());
    assigned.state.setProperty ("reverse", true, nullptr);
    EXPECT_FALSE ((bool) source.state["reverse"]);
    EXPECT_TRUE (assigned.reverse.get());

    // Fade records out of order are still found by their type.
    auto fadeOut = source.fades.getChild (1);
    source.fades.moveChild (1, 0, nullptr);
    EXPECT_EQ (source.getFadeOut(), fadeOut);
    EXPECT_EQ ((int) source.getFadeIn()["fadeType"], 0);
}
