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

constexpr int kSpriteItems = 341;
constexpr int kLogoRows = 180;
constexpr int kMonsterCount = 5;
constexpr int kCaptionCount = 9;
constexpr int kSwarmSize = 10;
constexpr int kCreditCount = 8;

using SpriteFrame = std::array<float, kSpriteItems + 1>;  // items 0..341
using LogoSegment = std::array<float, 8>;                 // fields 0..7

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
