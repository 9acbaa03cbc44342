// The state the files layer keeps between calls, all of it, back to the start of a run: no
// command line, no note of a failed file, writes going where they are aimed, and no folder swept
// of hidden new files yet. What a save holds only while it runs is at rest between calls.
#pragma once

void resetFiles();
