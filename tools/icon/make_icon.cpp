// Draws the program's icon from the demo's own pictures: the first monster
// sprite on the curtain backdrop of a seeded run, cut out square and
// enlarged pixel for pixel, so that the icon is what the demo shows.
//
//   codedemo_make_icon SIZE FILE.png
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/demo_state.h"
#include "core/sprites.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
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

bool writeIcon(const std::string& path, const Picture& picture, const Square& square, int size) {
    std::vector<png_byte> rgb(std::size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const codedemo::Rgb c = picture.at(square.left + x * square.side / size,
                                               square.top + y * square.side / size);
            png_byte* out = &rgb[(std::size_t(y) * size + x) * 3];
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) return true;
    std::fprintf(stderr, "codedemo_make_icon: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: codedemo_make_icon SIZE FILE.png (SIZE from 16 to 1024)\n");
        return 2;
    }
    Picture picture;
    const Square square = drawScene(picture);
    return writeIcon(argv[2], picture, square, size) ? 0 : 1;
}
