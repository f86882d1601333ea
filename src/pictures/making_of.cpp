/*
 * Draws the machine's pages, the monitor's picture, the palette and the operation counts into one
 * indexed image on a fixed three-column grid. Each compose call refreshes the colours, clears the
 * whole image to the ground colour and then draws the panels through a Canvas, which writes into
 * the image's own buffer. Pages and monitor use separate palette ranges, so one value can have a
 * different colour in each. MakingOfView feeds this from the run's record and scales the result.
 */
#include "pictures/making_of.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/font.h"

namespace codedemo {

namespace {

// Palette entries: the pages' 16 colours, the monitor's 16, then these.
constexpr int kMonitorColours = kPaletteRegisterCount;
// These continue the palette after the two sets of 16, so kGround is 32 and kViewColourEnd, 37, is
// the palette's size. Their order must match kViewColours, which is copied in from kGround on.
enum ViewColour : std::uint8_t {
    kGround = 2 * kPaletteRegisterCount,
    kInk,
    kFaint,
    kActiveInk,
    kShownInk,
    kViewColourEnd,
};
constexpr Rgb kViewColours[] = {
    {24, 24, 32},     // ground
    {190, 190, 190},  // ink
    {96, 96, 104},    // faint: what did not happen
    {255, 221, 85},   // the active page, the background override
    {85, 221, 255},   // the visual page
};

constexpr int kGap = 8;
constexpr int kLabelHeight = 16;
constexpr int kLabelInset = 4;  // from a label row's top to its text
constexpr int kTopRow = kLabelHeight;
// The lower panels start at 16 + 200 + 16 = 232 and end at 432, inside the view's 440 rows.
// Across, the third column starts at 656 and ends at 976, the full width.
constexpr int kBottomRow = kTopRow + kScreenHeight + kLabelHeight;
constexpr int kColumnStep = kScreenWidth + kGap;
constexpr int kColumns = kScreenWidth / kGlyphSize;

constexpr int kPaletteRowHeight = 12;
constexpr int kSwatchWidth = 32;
constexpr int kLineHeight = 10;

constexpr const char* kPageRoles[kMakingOfPages] = {"backdrop", "work", "shown"};

class Canvas {
  public:
    explicit Canvas(std::uint8_t* pixels) : pixels_(pixels) {}

    // Nothing is clipped here: the rectangle must lie inside the view.
    void fill(int x, int y, int w, int h, std::uint8_t colour) {
        for (int row = y; row < y + h; ++row)
            std::memset(pixels_ + row * kMakingOfWidth + x, colour, static_cast<std::size_t>(w));
    }
    // Glyph pixels in `colour`, the rest of each cell left as it is.
    void text(int x, int y, std::string_view text, std::uint8_t colour) {
        for (const char c : text) {
            // Text stops at the view's right edge, not at its panel's, so a long label can run
            // into the next column. Rows are not checked, so the caller must leave kGlyphSize of
            // them below y.
            if (x + kGlyphSize > kMakingOfWidth) return;
            const Glyph& g = glyph(static_cast<std::uint8_t>(c));
            for (int row = 0; row < kGlyphSize; ++row)
                for (int column = 0; column < kGlyphSize; ++column)
                    if (g[row] & (0x80 >> column))
                        pixels_[(y + row) * kMakingOfWidth + x + column] = colour;
            x += kGlyphSize;
        }
    }
    // Text ending at the right edge of a panel at x.
    void textRight(int panelX, int y, std::string_view text, std::uint8_t colour) {
        this->text(panelX + kScreenWidth - static_cast<int>(text.size()) * kGlyphSize, y, text,
                   colour);
    }
    // A page's values, offset into the view's palette.
    void page(const PanelRect& at, const Page& values, std::uint8_t offset) {
        for (int y = 0; y < kScreenHeight; ++y) {
            std::uint8_t* out = pixels_ + (at.y + y) * kMakingOfWidth + at.x;
            const std::uint8_t* in = values.data() + y * kScreenWidth;
            // A monitor value of 5 with offset 16 is stored as 21, the monitor's own copy of
            // colour 5; the pages use offset 0.
            for (int x = 0; x < kScreenWidth; ++x)
                out[x] = static_cast<std::uint8_t>(in[x] + offset);
        }
    }

  private:
    std::uint8_t* pixels_;
};

std::string format(const char* pattern, auto... values) {
    // snprintf cuts a longer text to 95 characters and still ends it with a null. The values go
    // through C varargs, so strings must come as char pointers.
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

void drawPages(Canvas& canvas, const Display& display) {
    for (int n = 0; n < kMakingOfPages; ++n) {
        const PanelRect at = pagePanel(n);
        canvas.page(at, display.page(n), 0);
        const int labelY = kLabelInset;
        canvas.text(at.x, labelY, format("page %d %s", n, kPageRoles[n]), kInk);
        // Before a mode is entered the pages are still drawn and named, but none is marked active
        // or shown.
        if (!display.modeEntered()) continue;
        const bool active = display.activePage() == n, visual = display.visualPage() == n;
        if (active && visual)
            canvas.textRight(at.x, labelY, "active+shown", kActiveInk);
        else if (active)
            canvas.textRight(at.x, labelY, "active", kActiveInk);
        else if (visual)
            canvas.textRight(at.x, labelY, "shown", kShownInk);
    }
}

void drawPalette(Canvas& canvas, const Display& display) {
    const int x = kColumnStep;
    const int labelY = kTopRow + kScreenHeight + kLabelInset;
    canvas.text(x, labelY, "palette", kInk);
    if (display.backgroundOverride() >= 0)
        canvas.textRight(x, labelY, format("background 0 shows %d", display.backgroundOverride()),
                         kActiveInk);
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        const int y = kBottomRow + value * kPaletteRowHeight;
        // The swatch is filled with the value itself as its index, so it takes the colour that
        // value has in the pages. It is 10 rows high, leaving one free above and below.
        canvas.fill(x, y + 1, kSwatchWidth, kPaletteRowHeight - 2,
                    static_cast<std::uint8_t>(value));
        // Two lookups: the value selects a palette register, and the register's content selects
        // the DAC entry.
        const int reg = display.paletteRegisters()[static_cast<std::size_t>(value)];
        const DacEntry& dac = display.dac()[static_cast<std::size_t>(reg)];
        canvas.text(
            x + kSwatchWidth + kGap, y + 2,
            format("%2d  reg %2d  dac %2d %2d %2d", value, reg, dac.red, dac.green, dac.blue),
            kInk);
    }
}

void drawOperations(Canvas& canvas, const DrawingRecord& record, std::string_view step) {
    const int x = 2 * kColumnStep;
    const int labelY = kTopRow + kScreenHeight + kLabelInset;
    const std::string stage = record.stageName().empty() ? "start" : record.stageName();
    canvas.text(x, labelY, format("%s  %.2f s", stage.c_str(), record.pictureTime()), kInk);
    canvas.textRight(x, labelY, format("picture %d", record.pictureNumber()), kInk);
    int y = kBottomRow + 1;
    canvas.text(x, y, "the last frame's operations", kInk);
    y += kLineHeight + 2;
    for (int k = 0; k < kOperationKindCount; ++k, y += kLineHeight) {
        const int count = record.lastFrame()[static_cast<std::size_t>(k)];
        // The name is padded to 18 characters and the count to 8, so the counts line up in a
        // 40-character column.
        canvas.text(x, y,
                    format("%-18s%8d", operationKindName(static_cast<OperationKind>(k)), count),
                    count > 0 ? kInk : kFaint);
    }
    if (step.empty()) return;
    y += 4;
    canvas.text(x, y, "just made:", kActiveInk);
    y += kLineHeight;
    // The step is cut into pieces of kColumns characters, without regard to words: 90 characters
    // make lines of 40, 40 and 10. What would pass the view's bottom is dropped.
    for (std::size_t at = 0; at < step.size() && y + kGlyphSize <= kMakingOfHeight;
         at += kColumns, y += kLineHeight)
        canvas.text(x, y, step.substr(at, kColumns), kActiveInk);
}

}  // namespace

PanelRect pagePanel(int page) {
    return {page * kColumnStep, kTopRow, kScreenWidth, kScreenHeight};
}

PanelRect monitorPanel() {
    return {0, kBottomRow, kScreenWidth, kScreenHeight};
}

// The view's own colours are set once, here; the 32 entries before them are filled by each
// compose.
MakingOfImage::MakingOfImage()
    : pixels_(static_cast<std::size_t>(kMakingOfWidth) * kMakingOfHeight),
      palette_(kViewColourEnd) {
    std::copy(std::begin(kViewColours), std::end(kViewColours), palette_.begin() + kGround);
}

IndexedImage MakingOfImage::compose(const MakingOfMoment& moment) {
    const Palette pages = moment.display.registerColours();
    std::copy(pages.begin(), pages.end(), palette_.begin());
    std::copy(moment.monitor.colours.begin(), moment.monitor.colours.end(),
              palette_.begin() + kMonitorColours);
    Canvas canvas(pixels_.data());
    // Glyphs leave the rest of their cells untouched, so without this the previous moment's text
    // would show through the new one.
    std::fill(pixels_.begin(), pixels_.end(), kGround);
    drawPages(canvas, moment.display);
    const PanelRect monitor = monitorPanel();
    canvas.page(monitor, moment.monitor.values, kMonitorColours);
    canvas.text(monitor.x, monitor.y - kLabelHeight + kLabelInset, "monitor", kInk);
    drawPalette(canvas, moment.display);
    drawOperations(canvas, moment.record, moment.step);
    // The image points into this object's buffers, so the next compose changes what an earlier
    // result shows.
    return {kMakingOfWidth, kMakingOfHeight, pixels_.data(), palette_.data(),
            static_cast<int>(palette_.size())};
}

// The record is kept by reference and must outlive the view.
MakingOfView::MakingOfView(int width, int height, const DrawingRecord& record)
    : width_(width), height_(height), record_(record) {}

// The pages are read from the display as it is now, so the picture has to belong to the same
// moment. The empty step leaves out the "just made" lines. At 976x440 the scaler hands back the
// composed image without a copy.
IndexedImage MakingOfView::view(const Picture& picture) {
    return scaler_.scale(image_.compose({record_.display(), picture, record_, {}}), width_,
                         height_);
}

}  // namespace codedemo
