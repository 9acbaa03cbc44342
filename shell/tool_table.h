// The one table of tools: each tool's number, its label in the menu and the procedure the
// dispatcher runs. The menu has twenty rows, 10 pixel rows each, and row n shows and chooses tool
// n; a number past twenty has no row and is run by a key, as 21, the wipe, is by "C". Dispatching
// a number the table does not hold is error 9.
#pragma once
#include <span>
#include <string_view>

using ToolProcedure = void (*)();

struct ToolEntry {
    int number;
    std::string_view menuLabel;  // as printed in the menu; "" for a tool without a row
    ToolProcedure procedure;
};

inline constexpr int menuRows = 20;
inline constexpr int wipeTool = 21;

// The program's own table, in the order of the numbers.
std::span<const ToolEntry> programToolTable();
// The table in use: the program's own unless a test has put one of its own in its place.
std::span<const ToolEntry> toolTable();
// Puts `table` in use (an empty one: the program's own again). It must outlive its use.
void useToolTable(std::span<const ToolEntry> table);

// The entry of tool `number` in the table in use, or nullptr.
const ToolEntry* findTool(int number);
// The menu label of tool `number` in the table in use; "" when it has no row.
std::string_view toolLabel(int number);
// The highest number in the program's own table.
int highestToolNumber();
