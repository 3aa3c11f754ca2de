#pragma once

namespace papyrion {

// Where a stamp or signature goes on a page, relative to the page's size so it survives zoom:
// x and y are the item's centre as fractions of the page width and height (from the left and
// top edges); width is the item's width as a fraction of the page width; rotation is in degrees,
// positive turning clockwise on the page.
struct PlacementRatio
{
    double x = 0.5;
    double y = 0.5;
    double width = 0.4;
    double rotation = 0;
};

} // namespace papyrion
