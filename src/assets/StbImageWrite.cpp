// The one translation unit that compiles the PNG encoder, for the program's tools and its tests.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
