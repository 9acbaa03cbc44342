// The page's touch and pen input for the browser host: the samples the page queued, in canvas and
// CSS pixels, made into the gestures' samples; a pinch goes back to the page as a change of its
// view. Nothing here fails: a sample missing from the page's queue is a cancel, which releases.
#pragma once
#include "hosts/screen/screen_layout.h"
#include "hosts/screen/touch_gestures.h"

// The page's next touch sample, over a canvas with this layout.
TouchSample takePageTouch(const OutputRect& layout);
// What shows at the view point `from` is to show at `to`, magnified.
void changePageView(const ViewChange& change);
