// The pixel editor: a selected block edited cell by cell in an enlarged view, written back on
// the right button.
#pragma once

void runPixelEditor();
