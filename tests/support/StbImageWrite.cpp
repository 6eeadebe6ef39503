// The one translation unit that compiles the image encoder used by test fixtures and screenshots.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
