// The encoder's one compiled copy in the generator. It stays out of the generator's library,
// which the tests link beside the renderer's own copy.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
