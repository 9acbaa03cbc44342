// The text tool: a typed line drawn magnified by size into the picture, optionally slanted.
#pragma once

void runTextTool();
