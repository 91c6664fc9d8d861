#pragma once
// The smart edge of the mask tools: once a stroke or an outline has changed the mask, the
// alpha within 10 pixels of the change is solved again by the matting Laplacian against the
// untouched source, so that the new edge follows the picture's own edges. The optimiser
// relaxes in place and an abort leaves its passes so far, so it works on a copy that goes back
// into the mask only when the run finished. User-interface thread.
#include <functional>

#include "Channel.h"
#include "LaplasianMattingOptimize.h"
#include "Rect.h"

class CMaskDoc;

constexpr int kSmartEdgeGrow = 10;
constexpr int kSmartEdgePasses = 7;

// Runs a prepared relaxation; true when it finished. The default is the progress box.
using SmartEdgeRunner = std::function<bool(CLaplasianMattingOptimize*, CLaplasianMattingOptimize::_PARAM_*)>;

// Relaxes doc's working alpha around the nonzero pixels of changed (the working image's size;
// zero outside box). Only box grown by the band and the 3 x 3 windows' reach is handled, which
// gives the whole image's result. True when the relaxed alpha was written back; false leaves
// the mask as it was (nothing changed, sizes that differ, no memory, a cancel).
bool RelaxMaskEdge(CMaskDoc* doc, const CChannel8& changed, Rect box, const SmartEdgeRunner& run = {});
