# The image decoder is compiled from the packaged stb_image.h with a few mends of ours, written to
# the build tree as stb_image_mended.h (only src/assets/StbImage.cpp includes it). They are for
# faults that no check of the file before decoding can find: those that arise from the decoder's
# state part-way through a JPEG scan, and short reads in formats that have no signature to tell
# them by (a check would have to repeat the decoder's guess of the format). The faults a check can
# find are refused in src/assets/DecoderScreen instead. Each mend replaces an exact piece of the header; when a
# packaged header no longer has that piece, configuring stops, so a new version of the decoder is
# looked at rather than patched blindly.

set(GLK_STB_IMAGE_HEADER ${STB_INCLUDE_DIR}/stb_image.h)
set(GLK_STB_IMAGE_MENDED_DIR ${CMAKE_BINARY_DIR}/mended)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLK_STB_IMAGE_HEADER})

file(READ ${GLK_STB_IMAGE_HEADER} glk_stb_text)

# Replaces the one occurrence of `piece` in the header's text with `replacement`.
function(glk_mend_stb_image piece replacement)
  string(FIND "${glk_stb_text}" "${piece}" first)
  string(FIND "${glk_stb_text}" "${piece}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${GLK_STB_IMAGE_HEADER} does not hold this piece exactly once, so "
                        "cmake/MendedStbImage.cmake cannot mend it:\n${piece}\nCheck whether this "
                        "version of stb_image still has the fault, then update the mend.")
  endif()
  string(REPLACE "${piece}" "${replacement}" mended "${glk_stb_text}")
  set(glk_stb_text "${mended}" PARENT_SCOPE)
endfunction()

# A corrupt scan that ends early (a marker where bits were still due) lets the decoder take more
# bits than its buffer holds, so the count of held bits goes negative and the next refill shifts
# by 32 or more, which is undefined. Bits taken past the end were zeros (the buffer fills with
# zeros once a marker is met), so starting the refill from an empty buffer decodes exactly what
# the decoder meant to.
glk_mend_stb_image(
  "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   do {\n"
  "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   if (j->code_bits < 0) j->code_bits = 0; /* mended */\n   do {\n")

# A scan may name a Huffman table that the file never defined; the decoder's tables are not
# cleared, so it then decodes with whatever the memory held. The search for a code's length ran
# until it met the end marker that only a defined table has, past the end of the table, and the
# symbol index built from such a table was used unchecked, millions of entries out of bounds. The
# search now stops at the longest length, 16, where it found nothing before (a defined table's
# marker sits just after it), and an index outside the table is the "bad code" it stands for.
glk_mend_stb_image(
  "   for (k=FAST_BITS+1 ; ; ++k)\n"
  "   for (k=FAST_BITS+1 ; k < 17 ; ++k) /* mended */\n")
glk_mend_stb_image(
  "   c = ((j->code_buffer >> (32 - k)) & stbi__bmask[k]) + h->delta[k];\n"
  "   c = ((j->code_buffer >> (32 - k)) & stbi__bmask[k]) + h->delta[k];\n   if (c < 0 || c >= 256) return -1; /* mended */\n")

# The same undefined table reaches the fast lookup first: its entry names a code length the
# table never had, up to 255, and a length of 32 (with 32 bits held) shifts the bit buffer by its
# whole width, which is undefined. A defined table's fast entries are codes of at most FAST_BITS
# bits, so a longer one is the "bad code" it stands for.
glk_mend_stb_image(
  "      if (s > j->code_bits)\n         return -1;\n"
  "      if (s > j->code_bits || s > FAST_BITS) /* mended */\n         return -1;\n")

# Uncompressed TGA rows and flat Radiance HDR pixels are copied in reads whose failure the decoder
# ignored: a file cut short left the rest of the image as the heap (or the stack) held it, and
# that became the picture. A short read now refuses the file.
glk_mend_stb_image(
  "         stbi__getn(s, tga_row, tga_width * tga_comp);\n"
  "         if (!stbi__getn(s, tga_row, tga_width * tga_comp)) { STBI_FREE(tga_data); return stbi__errpuc(\"truncated\", \"Corrupt TGA\"); } /* mended */\n")
glk_mend_stb_image(
  "            stbi__getn(s, rgbe, 4);\n"
  "            if (!stbi__getn(s, rgbe, 4)) { STBI_FREE(hdr_data); return stbi__errpf(\"truncated\", \"Corrupt HDR\"); } /* mended */\n")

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
