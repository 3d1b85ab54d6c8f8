// Signalling pictures for stereo hardware: the Vuzix line code in the bottom
// rows of a picture, and the glasses activation patterns of display types.
#pragma once

#include <vector>

#include "image/image.h"
#include "platform/status.h"

namespace vist {

// Mode code of a Vuzix layout ID (17, 19-27); -1 for any other ID.
int VuzixCodeOfID(int id);

// Number of code lines of a picture this high: 1.25 % of the height, at least 5
// (6 below a height of 400).
int VuzixCodeLineCount(int height);

// Encodes a Vuzix layout and stamps its code into the last lines.
bool VuzixEncode(const Image& left, Image& out, const Image& right, int id, bool fast);

// Decodes a Vuzix picture; the layout comes from the code in the picture,
// whatever Vuzix ID the caller named.
bool VuzixDecode(const Image& source, Image& left, Image& right, bool fast);

// The 8-bit code in the picture's last row.
int ReadLineCode(const Image& picture);
// Whether that code names a Vuzix mode.
bool VuzixCodeIsValid(const Image& picture);

// Fills target with a one-pixel-wide activation pattern: on codes 1, 2, 3,
// off codes 10, 20, 30. Other codes log and leave the target unchanged.
Status GenLineCode(int code, Image& target);
// The codes GenLineCode draws, in table order.
std::vector<int> LineCodeValues();

}  // namespace vist
