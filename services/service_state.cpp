#include "services/service_state.h"

#include "base/display_memory.h"
#include "services/flood_fill.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "services/tone_player.h"

void resetServices()
{
    displayMemory().fill(0);
    homeTextCursor();
    forgetGraphicsMode();
    resetTonePlayer();
    restartRandomSequence();
    resetFloodFill();
    setImageMemoryBudget(defaultImageMemoryBudget);
}
