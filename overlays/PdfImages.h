#pragma once
#include <hpdf.h>

class QImage;

namespace spoolar {

struct DecodedPicture;

// Embeds a picture losslessly (grey or RGB samples, compressed with the document's stream
// compression), without transparency: translucent pixels are laid onto white first.
HPDF_Image loadLosslessImage(HPDF_Doc doc, const QImage& picture);

// Embeds a decoded picture file: a JPEG as it is (its own compression), every other picture
// losslessly from its pixels.
HPDF_Image embedPicture(HPDF_Doc doc, const DecodedPicture& picture);

} // namespace spoolar
