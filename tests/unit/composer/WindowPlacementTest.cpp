/*
 * Tests window placement. Each run mode has its own pair of settings keys. A stored
 * "left,top,right,bottom" text is parsed and fitted to a screen rectangle, and a rectangle is
 * written back as the same text.
 */
#include <gtest/gtest.h>

#include "composer/WindowPlacement.h"

namespace viv::composer {
namespace {

TEST(WindowPlacement, KeysPerMode) {
    const std::tuple<RunMode, std::string, std::string> cases[] = {
        {RunMode::Compose, "WINPOS", "CMDSHOW"},
        {RunMode::View, "WINPOSVIEW", "CMDSHOWVIEW"},
        {RunMode::Mailbox, "WINPOSMAILBOX", "CMDSHOWMAILBOX"},
    };
    for (const auto& [mode, position, show] : cases) {
        EXPECT_EQ(placementKeysFor(mode).position, position);
        EXPECT_EQ(placementKeysFor(mode).show, show);
    }
}

TEST(WindowPlacement, RestoredRectangles) {
    // The fallback is the middle half of this screen: 1280/4 = 320, 800/4 = 200, 3*320 = 960,
    // 3*200 = 600.
    const WindowRect screen{0, 0, 1280, 800};
    const WindowRect fallback{320, 200, 960, 600};
    struct Case {
        const char* stored;
        WindowRect want;
    };
    // Spaces around numbers are allowed. A wrong field count, a non-number or an oversized value
    // gives the fallback. A window that fits is moved inside the screen with its size kept:
    // 400x300 at 5000,5000 becomes 880,500,1280,800. A window larger than the screen is cut to the
    // screen.
    const Case cases[] = {
        {"100,50,700,450", {100, 50, 700, 450}},
        {" 100 , 50 ,700, 450", {100, 50, 700, 450}},
        {"", fallback},
        {"a,b", fallback},
        {"1,2,3", fallback},
        {"1,2,3,4,5", fallback},
        {"1,2,3,x", fallback},
        {"99999999999,1,2,3", fallback},
        {"99999,99999,1,1", fallback},
        {"-1,-1,-1,-1", {0, 0, 1250, 770}},
        {"-5,10,600,-2", {0, 10, 600, 770}},
        {"5000,5000,5400,5300", {880, 500, 1280, 800}},
        {"-200,0,300,100", {0, 0, 300, 100}},
        {"100,100,3000,2000", {0, 0, 1280, 800}},
        {"1200,700,1500,900", {980, 600, 1280, 800}},
    };
    for (const Case& c : cases) EXPECT_EQ(restoreWindowRect(c.stored, screen), c.want) << c.stored;
}

TEST(WindowPlacement, SecondScreenAndNoScreen) {
    const WindowRect right{1280, 0, 3200, 1080};
    // On a screen that does not start at 0, a window inside it is kept as stored.
    EXPECT_EQ(restoreWindowRect("1300,100,1900,500", right), (WindowRect{1300, 100, 1900, 500}));
    // A 600-wide window left of the screen is moved right so its left edge is 1280, keeping its
    // width (1280 + 600 = 1880).
    EXPECT_EQ(restoreWindowRect("100,100,700,500", right), (WindowRect{1280, 100, 1880, 500}));
    // An empty screen gives {256,192,768,576}, which is the middle half of a 1024 by 768 area.
    EXPECT_EQ(restoreWindowRect("garbage", WindowRect{}), (WindowRect{256, 192, 768, 576}));
}

TEST(WindowPlacement, StoredTextRoundTrips) {
    WindowRect r{-8, 12, 640, 480};
    EXPECT_EQ(windowRectText(r), "-8,12,640,480");
    // Negative coordinates survive the round trip through windowRectText and parseWindowRect.
    EXPECT_EQ(parseWindowRect(windowRectText(r)), r);
    // showValueFor maps true to 3 and false to 1.
    EXPECT_EQ(showValueFor(true), 3);
    EXPECT_EQ(showValueFor(false), 1);
}

}  // namespace
}  // namespace viv::composer
