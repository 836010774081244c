#pragma once
#include <QByteArray>
#include <QImage>

namespace spoolar {

// A rendered page as a PNG file, in the smallest pixel format that holds every pixel exactly:
// 8-bit grey when the page has no colour, a palette when it has at most 256 colours, else
// 24-bit colour. Pages are mostly white paper, so rows go unfiltered through the fastest zlib
// level, and the pixels are read once for grey pages, twice at most for the others: encoding
// costs a few milliseconds instead of tens. The resolution of the image is kept. Empty when the
// image is null.
QByteArray encodePagePng(const QImage& page);

} // namespace spoolar
