#include "shell/status_line.h"

#include <array>
#include <utility>

#include "base/display_memory.h"
#include "services/title_bar.h"
#include "shell/tool_table.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr std::string_view prefix = "ZEL \u2014 ";
constexpr std::string_view separator = " \u2014 ";

constexpr std::array<std::pair<int, std::string_view>, 20> meanings{{
    {5, "illegal function call"},
    {6, "overflow"},
    {7, "out of memory"},
    {9, "subscript out of range"},
    {14, "out of string space"},
    {52, "bad file name or number"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {57, "device I/O error"},
    {61, "disk full"},
    {62, "input past end of file"},
    {64, "bad file name"},
    {67, "too many files"},
    {68, "device unavailable"},
    {70, "permission denied"},
    {71, "disk not ready"},
    {72, "disk media error"},
    {75, "path/file access error"},
    {76, "path not found"},
}};

// Compared again only when display memory was written since the last compare: the crosshair's
// own drawing and removal are no writes.
bool screenDiffersFromStored()
{
    if (app.storedComparedAtWrite == displayWriteCount()) return app.differsFromStored;
    const bool shown = crosshairShown();
    if (shown) removeCrosshair();
    app.differsFromStored = !sameScreenBytes(displayMemoryForReading(), app.storedPicture);
    app.storedComparedAtWrite = displayWriteCount();
    if (shown) drawCrosshair();
    return app.differsFromStored;
}

std::string trimmedLabel(int tool)
{
    std::string_view label = toolLabel(tool);
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    return std::string(label);
}

std::string statusText(const ShownStatus& status)
{
    std::string text(prefix);
    const std::string label = trimmedLabel(status.tool);
    text += status.toolChosen && !label.empty() ? label : std::string(startHint);
    if (!status.pictureName.empty() || status.unsaved) {
        text += separator;
        if (status.unsaved) text += '*';
        text += status.pictureName.empty() ? "new picture" : status.pictureName;
    }
    return text;
}

bool alreadyShown(bool unsaved)
{
    const std::optional<ShownStatus>& shown = app.shownStatus;
    return shown && shown->tool == app.tool && shown->toolChosen == app.toolChosen && shown->unsaved == unsaved &&
           shown->pictureName == app.pictureName;
}

}  // namespace

std::string statusLine() { return statusText({app.tool, app.toolChosen, screenDiffersFromStored(), app.pictureName}); }

void showStatusLine()
{
    const bool unsaved = screenDiffersFromStored();
    if (alreadyShown(unsaved)) return;
    app.shownStatus = ShownStatus{app.tool, app.toolChosen, unsaved, app.pictureName};
    showStatusText(statusText(*app.shownStatus));
}

void showErrorStatus(int number, std::string_view file)
{
    app.shownStatus.reset();
    std::string text = std::string(prefix) + "error " + std::to_string(number);
    if (const std::string_view meaning = errorMeaning(number); !meaning.empty()) text += ": " + std::string(meaning);
    if (!file.empty()) text += ": " + std::string(file);
    showStatusText(text);
}

std::string_view errorMeaning(int number)
{
    for (const auto& [known, meaning] : meanings)
        if (known == number) return meaning;
    return {};
}
