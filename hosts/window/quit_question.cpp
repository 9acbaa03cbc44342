#include "hosts/window/quit_question.h"

#include <string_view>

namespace {

constexpr int questionTop = 76;  // the first line; the second follows 11 rows below

void setPixel(DisplayMemory& screen, int x, int y, bool white)
{
    std::uint8_t& byte = screen[static_cast<std::size_t>(rowOffset(y)) + static_cast<std::size_t>(x / 8)];
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = white ? byte | bit : byte & ~bit;
}

void fill(DisplayMemory& screen, const ScreenRect& area, bool white)
{
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) setPixel(screen, x, y, white);
}

void frame(DisplayMemory& screen, const ScreenRect& area)
{
    fill(screen, {area.left, area.top, area.right, area.top}, true);
    fill(screen, {area.left, area.bottom, area.right, area.bottom}, true);
    fill(screen, {area.left, area.top, area.left, area.bottom}, true);
    fill(screen, {area.right, area.top, area.right, area.bottom}, true);
}

void text(DisplayMemory& screen, std::string_view characters, int left, int top, bool white, GlyphOf glyphOf)
{
    if (!glyphOf) return;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const GlyphRows& rows = glyphOf(static_cast<unsigned char>(characters[i]));
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (rows[static_cast<std::size_t>(row)] & (0x80 >> column))
                    setPixel(screen, left + 8 * static_cast<int>(i) + column, top + row, white);
    }
}

void button(DisplayMemory& screen, const ScreenRect& area, std::string_view label, bool highlighted, GlyphOf glyphOf)
{
    fill(screen, area, highlighted);
    frame(screen, area);
    const int left = (area.left + area.right + 1) / 2 - 4 * static_cast<int>(label.size());
    text(screen, label, left, (area.top + area.bottom + 1) / 2 - 4, !highlighted, glyphOf);
}

bool inside(const ScreenRect& area, int x, int y)
{
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

}  // namespace

std::array<std::string_view, 2> quitQuestionLines(UnsavedPicture unsaved)
{
    if (unsaved == UnsavedPicture::KeptForRecovery)
        return {"Quit ZEL? The picture is not saved;", "it is kept for zel --recover."};
    return {"Quit ZEL? The picture is not saved", "and will be lost."};
}

void drawQuitQuestion(DisplayMemory& screen, QuitAnswer highlighted, UnsavedPicture unsaved, GlyphOf glyphOf)
{
    const ScreenRect box = quitQuestionBox;
    fill(screen, box, false);
    frame(screen, box);
    frame(screen, {box.left + 2, box.top + 2, box.right - 2, box.bottom - 2});
    int top = questionTop;
    for (const std::string_view line : quitQuestionLines(unsaved)) {
        text(screen, line, (box.left + box.right + 1) / 2 - 4 * static_cast<int>(line.size()), top, true, glyphOf);
        top += 11;
    }
    button(screen, quitYesButton, "Yes", highlighted == QuitAnswer::Yes, glyphOf);
    button(screen, quitNoButton, "No", highlighted == QuitAnswer::No, glyphOf);
}

std::optional<QuitAnswer> quitAnswerAt(int x, int y)
{
    if (inside(quitYesButton, x, y)) return QuitAnswer::Yes;
    if (inside(quitNoButton, x, y)) return QuitAnswer::No;
    return std::nullopt;
}
