// The host's image lists: the pictures of the commands, tabs, trees and message
// buttons by the indexes the windows name (0 保存, 24 审核, 207 确定 ...), each
// one of Qt's standard pictures or drawn here. An index no window names stays
// empty. UI thread only (needs the application's style).
#pragma once

#include "qxBars.h"

namespace qx {

// Fills small (16 pixels) and large (32 pixels) with the same pictures.
void FillSystemImages(ui::ImageList& small, ui::ImageList& large);

}  // namespace qx
