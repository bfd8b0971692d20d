#pragma once
// The two 16 x 16 icons of the listing's context menu, drawn by code.
#include <QList>
#include <QPixmap>

namespace vantrel {

/// Index 0: "Copy" (two overlapping pages); index 1: "Select all" (a page inside a dashed frame).
QList<QPixmap> KXRListingIcons();

} // namespace vantrel
