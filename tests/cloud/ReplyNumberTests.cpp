// Numbers of a reply beyond the integer range, read where the client takes
// an integer member, with inputs the cloud reply fuzz target found.

#include "cloud/api/QfnApiClient.h"
#include "cloud/api/ResponseStatus.h"
#include "core/SoundFields.h"

#include <gtest/gtest.h>

// The reply record reads "code" as an integer: a number beyond the range
// (1e300) is converted as it is, which is undefined (UndefinedBehaviorSanitizer:
// "1e+300 is outside the range of representable values of type 'int'" in
// juce::var::VariantType::doubleToInt, from ApiResponse::handleResponse).
TEST (ReplyNumbers, AServerCodeBeyondTheIntegerRangeIsAnotherServerCode)
{
    using namespace QFN::APIClient;
    for (const char* body : { R"({"code": 1e300})", R"({"code": -1e300})" })
    {
        const ApiResponse response (juce::JSON::parse (body), false, 200, "https://service/v1/x");
        EXPECT_EQ (response.status, ResponseStatus::otherServerCode) << body;
    }
}

// The sound records read their integer members the same way.
TEST (ReplyNumbers, ASoundsIntegerMembersBeyondTheRangeAreNotKept)
{
    VeskSound sound;
    ASSERT_TRUE (QfnApiClient::parseJsonToVeskSound (juce::JSON::parse (R"({"id": "a", "sampleRate": 1e300, "bitDepth": -1e300})"), sound));
    EXPECT_FALSE (sound.tree.hasProperty (SoundFields::sampleRate));
    EXPECT_FALSE (sound.tree.hasProperty (SoundFields::bitDepth));
}
