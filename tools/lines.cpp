#include "tools/lines.h"

#include "tools/rubber_band.h"

namespace {

ScreenPoint alongAnchorRow(ScreenPoint anchor, ScreenPoint mouse) { return {mouse.x, anchor.y}; }

ScreenPoint alongAnchorColumn(ScreenPoint anchor, ScreenPoint mouse) { return {anchor.x, mouse.y}; }

}  // namespace

void lineTool() { rubberBandDrag(drawLine, mouseItself, PreviewPace::WaitForMovement); }

void horizontalLineTool() { rubberBandDrag(drawLine, alongAnchorRow, PreviewPace::EveryPoll); }

void verticalLineTool() { rubberBandDrag(drawLine, alongAnchorColumn, PreviewPace::EveryPoll); }
