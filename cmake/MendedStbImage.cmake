# The image decoder is compiled from the packaged stb_image.h with one mend of ours, written to
# the build tree as stb_image_mended.h (only src/assets/StbImage.cpp includes it).
#
# The mend: a corrupt JPEG whose entropy-coded data ends early (a marker where bits were still
# due) lets the decoder take more bits than its buffer holds, so the count of held bits goes
# negative and the next refill shifts by 32 or more, which is undefined. Bits taken past the end
# were zeros (the buffer fills with zeros once a marker is met), so starting the refill from an
# empty buffer decodes exactly what the decoder meant to, without the undefined shift.
#
# The mend is applied to an exact piece of the function; when a packaged header no longer has it,
# configuring stops, so a new version of the decoder is looked at rather than patched blindly.

set(GLK_STB_IMAGE_HEADER ${STB_INCLUDE_DIR}/stb_image.h)
set(GLK_STB_IMAGE_MENDED_DIR ${CMAKE_BINARY_DIR}/mended)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLK_STB_IMAGE_HEADER})

file(READ ${GLK_STB_IMAGE_HEADER} glk_stb_text)
set(glk_refill_start "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   do {\n")
string(FIND "${glk_stb_text}" "${glk_refill_start}" glk_first)
string(FIND "${glk_stb_text}" "${glk_refill_start}" glk_last REVERSE)
if(glk_first EQUAL -1 OR NOT glk_first EQUAL glk_last)
  message(FATAL_ERROR "${GLK_STB_IMAGE_HEADER}: the JPEG bit-buffer refill is not as expected, so "
                      "cmake/MendedStbImage.cmake cannot mend it. Check whether this version of "
                      "stb_image still lets the held-bit count go negative, then update the mend.")
endif()
string(REPLACE "${glk_refill_start}"
       "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   if (j->code_bits < 0) j->code_bits = 0; /* mended by Glimmerkiln */\n   do {\n"
       glk_stb_text "${glk_stb_text}")

# Written only when it changes, so configuring again does not rebuild the decoder.
set(glk_mended_header ${GLK_STB_IMAGE_MENDED_DIR}/stb_image_mended.h)
set(glk_old_text "")
if(EXISTS ${glk_mended_header})
  file(READ ${glk_mended_header} glk_old_text)
endif()
if(NOT glk_old_text STREQUAL glk_stb_text)
  file(WRITE ${glk_mended_header} "${glk_stb_text}")
endif()
unset(glk_stb_text)
unset(glk_old_text)
