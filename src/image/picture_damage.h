// What is missing from a picture file that the decoders read anyway.
//
// The toolkit's JPEG and BMP readers fill what a cut or broken file lacks
// with grey or black rows and call the load a success. These checks walk the
// file's own structure (JPEG markers and their segments, the BMP pixel array
// its header declares, the pictures an MPO file's index lists) and say in
// words what is missing, so a damaged picture is never taken for a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vist {

// The kinds of picture file told apart by their first bytes.
enum class PictureMagic { Unknown, Jpeg, Png, Bmp, Gif, Tiff, Psd, Webp };
PictureMagic PictureMagicOf(const uint8_t* data, size_t length);
// The same for the start of a file; Unknown when it cannot be read.
PictureMagic PictureMagicOfFile(const std::string& path);

// Empty when the structure is whole; else what is wrong, in words ("the
// picture data ends before the end of the picture: its lower part is
// missing"). Kinds with no check here (PNG and GIF readers refuse damage
// themselves) answer empty.
std::string DescribeJpegDamage(const uint8_t* data, size_t length);
std::string DescribeBmpDamage(const uint8_t* data, size_t length);
// Both pictures of a multi-picture file, as its MP index places them.
std::string DescribeMpoDamage(const uint8_t* data, size_t length);

// Reads the file and checks it by its first bytes (an MPO by its ".mpo"
// name, as the loader takes it). Empty when whole or not checked.
std::string DescribePictureDamage(const std::string& path);

}  // namespace vist
