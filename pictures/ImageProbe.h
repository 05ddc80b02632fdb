// The quick look at a picture file: its kind from the name, its size from the headers.
#pragma once
#include "pictures/BmpCodec.h"

enum ProbeFlags : int {
    kProbeCannotOpen = 1, // the file cannot be opened, or its headers cannot be read
    kProbeBmp = 2,
    kProbeJpeg = 4,
};

// A JPEG when the lower-cased path contains ".jpg" or ".jpeg", else a BMP. With a header, the file's
// info header is read into it (a BMP's width rounded up to a multiple of 4), or for a JPEG its width
// and height with 24 bits per pixel (other fields untouched).
int ProbeImageFile(const char* path, bmp::InfoHeader* header);
// The same flags, with the size the picture loads at: a BMP's own width and its number of rows
// whichever way they are stored.
int ProbePictureSize(const char* path, int32_t* width, int32_t* height);
