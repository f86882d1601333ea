// Pictures for a person to look at, drawn by the program's own code: the
// display's character set with a sample text screen, and the lettering logo
// at its loaded position with its shadow. Each is written at the screen's
// size and as an enlarged copy, easier on the eye.
//   codedemo_render font DIR   font_sheet(-4x).png, text_screen(-4x).png
//   codedemo_render logo DIR   logo.png, logo-3x.png
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/demo_state.h"
#include "core/sprites.h"
#include "frontends/headless/headless_machine.h"
#include "machine/display.h"
#include "machine/font.h"
#include "outputs/png_writer.h"
#include "pictures/scaled_view.h"
#include "show/logo.h"

namespace codedemo {
namespace {

// Prints each file written, so that a script can hand them on.
void save(const Display& display, const std::filesystem::path& dir, const std::string& name,
          int zoom) {
    auto picture = std::make_unique<Picture>();
    display.visiblePicture(*picture);
    const std::string plain = (dir / (name + ".png")).string();
    writePng(plain, *picture);
    ScaledView enlarged(kScreenWidth * zoom, kScreenHeight * zoom);
    const std::string big = (dir / (name + "-" + std::to_string(zoom) + "x.png")).string();
    writePng(big, enlarged.view(*picture));
    std::cout << plain << "\n" << big << "\n";
}

void renderFont(const std::filesystem::path& dir) {
    constexpr int kZoom = 4;
    auto sheet = std::make_unique<Display>();
    sheet->setScreen(0, 0);
    for (int code = 32, n = 0; code < 256; ++code) {
        if (!hasGlyph(code)) continue;
        // Sixteen characters a row, each followed by a gap cell.
        sheet->locateText(2 + 2 * (n / 16), 3 + 2 * (n % 16));
        sheet->setTextColour(n % 2 ? 15 : 14);
        sheet->printText(std::string(1, static_cast<char>(code)), false);
        ++n;
    }
    sheet->locateText(16, 3);
    sheet->setTextColour(10);
    sheet->printText("The quick brown fox jumps over", true);
    sheet->printText("  the lazy dog. 0123456789 (win bug?\xA8)", true);
    save(*sheet, dir, "font_sheet", kZoom);

    auto screen = std::make_unique<Display>();
    screen->setScreen(1, 1);
    screen->locateText(10, 14);
    screen->printText("Please Wait ", false);
    screen->printNumber(42);
    screen->printText("%", true);
    screen->locateText(20, 1);
    screen->printText("If countup is slowerer, press 'alt'", true);
    screen->printText("(win bug?\xA8)", true);
    screen->locateText(4, 10);
    screen->setTextColour(12);
    screen->printText("T E R R O R", true);
    screen->locateText(6, 8);
    screen->setTextColour(15, 9);
    screen->printText("View code noapt for cardiacs", true);
    screen->locateText(13, 1);
    screen->setTextColour(14, 9);
    screen->printText("Brimolant generate monsters {@#$&*}", true);
    save(*screen, dir, "text_screen", kZoom);
}

void renderLogo(const std::filesystem::path& dir) {
    constexpr int kZoom = 3;
    RunObserver nobody;
    auto machine = std::make_unique<HeadlessMachine>(nobody);
    auto state = std::make_unique<DemoState>();
    loadSpriteFrames(*state);  // the logo lines follow the monster pictures
    loadLogo(*state);
    machine->services.setScreen(1, 2);
    machine->services.fillArea(0, 0, 1);  // blue, so that the black shadow shows
    drawLogo(*state, machine->services);
    machine->services.setScreen(1, 1);
    save(machine->display, dir, "logo", kZoom);
}

int run(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "font" && what != "logo") {
        std::cerr << "usage: codedemo_render font|logo DIR\n";
        return 2;
    }
    const std::filesystem::path dir(argv[2]);
    std::filesystem::create_directories(dir);
    if (what == "font")
        renderFont(dir);
    else
        renderLogo(dir);
    return 0;
}

}  // namespace
}  // namespace codedemo

int main(int argc, char** argv) {
    try {
        return codedemo::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "codedemo_render: " << e.what() << "\n";
        return 1;
    }
}
