/*
 * Runs a table of paths, URLs and bare names through fileName and compares each result with the
 * exact name expected: the last path component, percent escapes decoded and outer spaces trimmed,
 * or Media when no name is left.
 */
#include "model/timeline.h"

#include <gtest/gtest.h>

using namespace reelwick;

TEST(FileName, TurnsPathsAndUrlsIntoSafeNames)
{
    // Take:1.mov loses what precedes the colon, as a URI scheme would, while 1:2.mov becomes
    // 1_2.mov because a scheme cannot begin with a digit.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        { "C:\\Videos\\clip 1.mov", "clip 1.mov" },
        { "file:///Users/a/My%20Clip.mov", "My Clip.mov" },
        { "file://localhost/Volumes/Media/A%26B.mov", "A&B.mov" },
        { "folder/", "Media" },
        { "..", "Media" },
        { ".", "Media" },
        { "   ", "Media" },
        { "", "Media" },
        { "\t", "_" },
        { "Take:1.mov", "1.mov" },
        { "1:2.mov", "1_2.mov" },
        { "Media/clip.mp4", "clip.mp4" },
        { "plain.wav", "plain.wav" },
        { "  spaced name.mov  ", "spaced name.mov" },
        { "a%3Fb.mov", "a_b.mov" }, // a decoded question mark is still unsafe
        { "what%zz.mov", "what%zz.mov" }, // a broken escape stays as written
        { "https://host/path/clip.mov?version=2#t=3", "clip.mov" },
        { "weird<>|*\".mov", "weird_____.mov" },
        { "http://host:port/x.mov", "x.mov" }, // unparsable URI: last path component
        { "Клип №1.mov", "Клип №1.mov" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileName(c.input), c.expected) << "input: \"" << c.input << "\"";
}
