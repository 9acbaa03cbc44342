// Writes kept from the user's files, for a replay that must change nothing of theirs: while a
// folder is set, a file the program writes under a name goes into that folder instead, in a
// subfolder standing for the real folder of the name, made only when that real folder exists (so
// that writing into a missing folder still fails as it would); reading a name takes the file
// written there when there is one, else the real file. Plain path work; nothing raises here.
#pragma once
#include <string>

// "" ends the redirection.
void redirectWritesInto(const std::string& folder);

// The name to write to, and the name to read from, for a name the program uses.
std::string writeTargetOf(const std::string& name);
std::string readSourceOf(const std::string& name);
