// The one translation unit that compiles the image decoder, from the packaged header with the
// mends that cmake/MendedStbImage.cmake applies (see there).
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image_mended.h>
