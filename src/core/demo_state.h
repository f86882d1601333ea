// All program-wide state of the demo, in one plain struct that the driver
// hands to every stage. Tables keep index 0 unused, as the data's readers
// fill them from index 1.
#pragma once

#include <array>

#include "core/demo_data.h"

namespace codedemo {

// The roles of the three pages the demo uses: the still background, where
// each picture is composed, and what is on display.
constexpr int backdropPage = 0;
constexpr int workPage = 1;
constexpr int shownPage = 2;

constexpr int kSpriteItems = 341;  // numbers per frame in the data
constexpr int kSpritePixels = kSpriteItems - 3;
constexpr int kLogoRows = 180;
constexpr int kMonsterCount = 5;
constexpr int kCaptionCount = 9;
constexpr int kSwarmSize = 10;
constexpr int kCreditCount = 8;

// One monster picture: its header, then the pixel values row by row from
// the top, each row from the left.
struct SpriteFrame {
    float transparent = 0;
    float width = 0;
    float height = 0;
    std::array<float, kSpritePixels> pixels{};
    bool operator==(const SpriteFrame&) const = default;
};

// One line of the lettering between two ends in model units, with its
// pixel value.
struct LogoSegment {
    float x1 = 0, y1 = 0, z1 = 0;
    float x2 = 0, y2 = 0, z2 = 0;
    float colour = 0;
    bool operator==(const LogoSegment&) const = default;
};

struct MonsterTrack {
    float x = 0, y = 0, dx = 0, dy = 0;
};

struct SwarmMonster {
    float x = 0, y = 0, z = 0;
};

struct DemoState {
    DataStream data;

    // Stage clock and waits.
    float stageStart = 0;
    float elapsedSeconds = 0;
    float waitStart = 0;

    // Opening.
    float progressPercent = 0;
    float walkColour = 0;

    // Sprites and their animation, shared by the show and the swarm.
    int lastSpriteFrame = 2;
    std::array<SpriteFrame, 3> spriteFrames{};
    float animFrame = 0;
    float frameCounter = 0;

    // Logo.
    int logoRowCount = kLogoRows;
    float logoOffsetX = 0, logoOffsetY = 0, shadowDepth = 0;
    float viewScale = 0, viewCentreX = 0, viewCentreY = 0;
    float logoStepX = 0, logoStepY = 0, logoTravelX = 0, logoTravelY = 0;
    std::array<LogoSegment, kLogoRows + 1> logoSegments{};

    // Show monsters and captions.
    std::array<MonsterTrack, kMonsterCount + 1> monsterTracks{};
    float captionCount = 0;
    std::array<float, kCaptionCount + 1> captionTimes{};

    // Swarm and credits.
    float swarmSize = 0;
    std::array<SwarmMonster, kSwarmSize + 1> swarm{};
    std::array<float, kCreditCount + 1> creditTimes{};
};

}  // namespace codedemo
