// Draws the program's icon from the demo's own pictures: the first monster
// sprite on the curtain backdrop of a seeded run, cut out square and
// enlarged pixel for pixel, so that the icon is what the demo shows. With
// --card, the picture a large link card shows: the show's picture of the
// page's preview, centred on the ground of its own most common colour, with
// the demo's name in its font.
//
//   codedemo_make_icon SIZE FILE.png
//   codedemo_make_icon --card FILE.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/demo_state.h"
#include "core/sprites.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "machine/display.h"
#include "machine/font.h"
#include "machine/run_log.h"
#include "opening/backdrop.h"

namespace {

using codedemo::Picture;

// The sprite's picture with this much of the backdrop around it on its
// widest side.
constexpr int kMargin = 1;

struct Square {
    int left = 0, top = 0, side = 0;
};

// The backdrop of a seeded run with a monster drawn on it, and the square
// that holds the monster.
Square drawScene(Picture& picture) {
    codedemo::RunObserver quiet;
    codedemo::HeadlessMachine machine(quiet);
    auto state = std::make_unique<codedemo::DemoState>();
    codedemo::prepareOpening(*state, machine.services, {.seed = 1.0});
    codedemo::buildBackdrop(*state, machine.services);
    const codedemo::SpriteFrame& sprite = state->spriteFrames[0];
    const int width = static_cast<int>(sprite.width), height = static_cast<int>(sprite.height);
    Square square;
    square.side = std::max(width, height) + 2 * kMargin;
    square.left = (codedemo::kScreenWidth - square.side) / 2;
    square.top = (codedemo::kScreenHeight - square.side) / 2;
    codedemo::drawMonster(*state, machine.services, 0,
                          float(square.left + (square.side - width) / 2),
                          float(square.top + (square.side - height) / 2));
    picture.values = machine.display.page(machine.display.activePage());
    picture.colours = machine.display.visibleColours();
    return square;
}

// An RGB image being drawn.
struct Canvas {
    int width, height;
    std::vector<png_byte> rgb = std::vector<png_byte>(std::size_t(width) * height * 3);

    void put(int x, int y, codedemo::Rgb c) {
        png_byte* out = &rgb[(std::size_t(y) * width + x) * 3];
        out[0] = c.red;
        out[1] = c.green;
        out[2] = c.blue;
    }
};

bool writePng(const std::string& path, const Canvas& canvas) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width);
    image.height = static_cast<png_uint_32>(canvas.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, canvas.rgb.data(), 0, nullptr))
        return true;
    std::fprintf(stderr, "codedemo_make_icon: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
}

bool writeIcon(const std::string& path, const Picture& picture, const Square& square, int size) {
    Canvas icon{size, size};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon.put(x, y,
                     picture.at(square.left + x * square.side / size,
                                square.top + y * square.side / size));
    return writePng(path, icon);
}

// The card: the size the sites that show large link cards take whole.
constexpr int kCardWidth = 1200;
constexpr int kCardHeight = 630;
// The picture of the page's preview (preview.cmake: seed 1, picture 150).
constexpr double kCardSeed = 1;
constexpr int kCardPicture = 150;

class PictureCatcher : public codedemo::RunObserver {
  public:
    void picture(double, int n, const Picture& picture) override {
        if (n == kCardPicture) caught = picture;
    }
    Picture caught;
};

// Text in the display's font, each font pixel `scale` pixels square.
void drawText(Canvas& canvas, std::string_view text, int left, int top, int scale,
              codedemo::Rgb colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const codedemo::Glyph& g = codedemo::glyph(static_cast<std::uint8_t>(text[i]));
        for (int row = 0; row < codedemo::kGlyphSize; ++row)
            for (int col = 0; col < codedemo::kGlyphSize; ++col) {
                if ((g[std::size_t(row)] & (0x80 >> col)) == 0) continue;
                const int x0 = left + (int(i) * codedemo::kGlyphSize + col) * scale;
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        canvas.put(x0 + x, top + row * scale + y, colour);
            }
    }
}

bool writeCard(const std::string& path) {
    PictureCatcher catcher;
    auto machine = std::make_unique<codedemo::HeadlessMachine>(catcher);
    auto state = std::make_unique<codedemo::DemoState>();
    codedemo::runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, catcher,
                           {.seed = kCardSeed});
    const Picture& picture = catcher.caught;
    // The ground: the picture's most common colour, the curtain's.
    std::array<int, codedemo::kPaletteRegisterCount> uses{};
    for (std::uint8_t v : picture.values) ++uses[v];
    const auto most = std::max_element(uses.begin(), uses.end()) - uses.begin();
    Canvas card{kCardWidth, kCardHeight};
    for (int y = 0; y < kCardHeight; ++y)
        for (int x = 0; x < kCardWidth; ++x) card.put(x, y, picture.colours[std::size_t(most)]);
    // The picture in the monitor's 4:3 shape, on the right; the name on the
    // left in the title's light red, the words under it in white.
    constexpr int kShownWidth = 720, kShownHeight = 540, kShownLeft = 440;
    constexpr int kShownTop = (kCardHeight - kShownHeight) / 2;
    for (int y = 0; y < kShownHeight; ++y)
        for (int x = 0; x < kShownWidth; ++x)
            card.put(kShownLeft + x, kShownTop + y,
                     picture.at(x * codedemo::kScreenWidth / kShownWidth,
                                y * codedemo::kScreenHeight / kShownHeight));
    drawText(card, "codedemo", 40, 250, 5, picture.colours[codedemo::kLightRed]);
    drawText(card, "a 16-colour", 40, 320, 3, picture.colours[codedemo::kWhite]);
    drawText(card, "VGA demo", 40, 352, 3, picture.colours[codedemo::kWhite]);
    return writePng(path, card);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--card") return writeCard(argv[2]) ? 0 : 1;
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr,
                     "usage: codedemo_make_icon SIZE FILE.png (SIZE from 16 to 1024)\n"
                     "       codedemo_make_icon --card FILE.png\n");
        return 2;
    }
    Picture picture;
    const Square square = drawScene(picture);
    return writeIcon(argv[2], picture, square, size) ? 0 : 1;
}
