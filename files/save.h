// Save: the name prompt, the optional loader program, the picture written last.
#pragma once

void savePicture();
void writeLoaderProgram();
