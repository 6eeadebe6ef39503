# The image decoder is compiled from the packaged stb_image.h with a few mends of ours, written to
# the build tree as stb_image_mended.h (only src/assets/StbImage.cpp includes it). They are for
# faults that no check of the file before decoding can find: those that arise from the decoder's
# state part-way through a JPEG scan or an inflated stream, and data that ends before the image
# does in formats whose layout only the decoder's own reading follows. The faults a check can find
# are refused in src/assets/DecoderScreen instead. Each mend replaces an exact piece of the header; when a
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

# The TGA reader went on pixel by pixel long after its data ended: a few header bytes declaring
# 8253 x 8224 run-length pixels kept it busy for 40 s under the sanitizers, only for the image to
# be refused as truncated. It now stops where the count says the data ended.
glk_mend_stb_image(
  "      for (i=0; i < tga_width * tga_height; ++i)\n      {\n         //   if I'm in RLE mode"
  "      for (i=0; i < tga_width * tga_height && s->bytes_past_end <= 8; ++i) /* mended */\n      {\n         //   if I'm in RLE mode")

# The decoder inflates a PNG's data into a buffer sized for the image its header declares, and
# let the buffer double for as long as the data went on, up to 4 GiB: a file of a few megabytes
# that declares one pixel took gigabytes. Data past what the image needs is never used. The
# buffer may now grow to twice its first size and 64 KiB more, room enough for the extra filter
# bytes and rounding of an interlaced image (its seven passes need less than twice the rows of a
# plain one); more data is refused. Nothing but the PNG reader inflates in this program.
glk_mend_stb_image(
  "   a->z_expandable = exp;\n"
  "   a->z_expandable = !exp ? 0 : olen > (INT_MAX - 65536) / 2 ? INT_MAX : 2 * olen + 65536; /* mended: the size it may grow to */\n")
glk_mend_stb_image(
  "   while (cur + n > limit) {\n      if(limit > UINT_MAX / 2) return stbi__err(\"outofmem\", \"Out of memory\");\n      limit *= 2;\n   }\n"
  "   if (cur + n > (unsigned) z->z_expandable) return stbi__err(\"too much data\",\"Corrupt PNG\"); /* mended */\n   while (cur + n > limit) {\n      if(limit > UINT_MAX / 2) return stbi__err(\"outofmem\", \"Out of memory\");\n      limit *= 2;\n   }\n   if (limit > (unsigned) z->z_expandable) limit = (unsigned) z->z_expandable; /* mended */\n")

# Where the data ends early, most of the decoder's readers go on as if it did not: a byte past
# the end reads as zero, a short copy is skipped (leaving the buffer as the heap held it) and a
# skip goes past the end. A few header bytes that declare a large image thus decoded "whole": 28
# bytes of run-length TGA gave 8253 x 8224 texels. The context now counts the bytes its reader
# wanted past the end (up to 9, where it stays), and an image that needed more than 8 of them is
# refused as truncated; a short copy, which leaves part of its buffer unfilled, counts as more
# whatever its length.
# Eight leave room for what a file whose pixels are all there may still lack: a PNG's last
# checksum, a BMP's last row padding. (A JPEG cut short, even by its end marker alone, the decoder
# refuses itself.) Each format's test rewinds, which starts the count again.
glk_mend_stb_image(
  "   stbi_uc *img_buffer_original, *img_buffer_original_end;\n} stbi__context;"
  "   stbi_uc *img_buffer_original, *img_buffer_original_end;\n   int bytes_past_end; /* mended */\n} stbi__context;")
glk_mend_stb_image(
  "   s->img_buffer_end = s->img_buffer_original_end = (stbi_uc *) buffer+len;\n}"
  "   s->img_buffer_end = s->img_buffer_original_end = (stbi_uc *) buffer+len;\n   s->bytes_past_end = 0; /* mended */\n}")
glk_mend_stb_image(
  "   stbi__refill_buffer(s);\n   s->img_buffer_original_end = s->img_buffer_end;\n}"
  "   stbi__refill_buffer(s);\n   s->img_buffer_original_end = s->img_buffer_end;\n   s->bytes_past_end = 0; /* mended */\n}")
glk_mend_stb_image(
  "   s->img_buffer = s->img_buffer_original;\n   s->img_buffer_end = s->img_buffer_original_end;\n}"
  "   s->img_buffer = s->img_buffer_original;\n   s->img_buffer_end = s->img_buffer_original_end;\n   s->bytes_past_end = 0; /* mended */\n}")
glk_mend_stb_image(
  "      stbi__refill_buffer(s);\n      return *s->img_buffer++;\n   }\n   return 0;\n}"
  "      stbi__refill_buffer(s);\n      return *s->img_buffer++;\n   }\n   if (s->bytes_past_end < 9) ++s->bytes_past_end; /* mended */\n   return 0;\n}")
glk_mend_stb_image(
  "      s->img_buffer += n;\n      return 1;\n   } else\n      return 0;\n}"
  "      s->img_buffer += n;\n      return 1;\n   } else {\n      s->bytes_past_end = 9; /* mended */\n      return 0;\n   }\n}")
glk_mend_stb_image(
  "   s->img_buffer += n;\n}\n#endif"
  "   if (n > s->img_buffer_end - s->img_buffer) { /* mended */\n      int past = n - (int) (s->img_buffer_end - s->img_buffer);\n      s->bytes_past_end = past >= 9 - s->bytes_past_end ? 9 : s->bytes_past_end + past;\n      s->img_buffer = s->img_buffer_end;\n      return;\n   }\n   s->img_buffer += n;\n}\n#endif")
glk_mend_stb_image(
  "   void *result = stbi__load_main(s, x, y, comp, req_comp, &ri, 8);\n\n   if (result == NULL)\n      return NULL;\n"
  "   void *result = stbi__load_main(s, x, y, comp, req_comp, &ri, 8);\n\n   if (result == NULL)\n      return NULL;\n   if (s->bytes_past_end > 8) { STBI_FREE(result); return stbi__errpuc(\"truncated\", \"Image data ends early\"); } /* mended */\n")
glk_mend_stb_image(
  "   void *result = stbi__load_main(s, x, y, comp, req_comp, &ri, 16);\n\n   if (result == NULL)\n      return NULL;\n"
  "   void *result = stbi__load_main(s, x, y, comp, req_comp, &ri, 16);\n\n   if (result == NULL)\n      return NULL;\n   if (s->bytes_past_end > 8) { STBI_FREE(result); return (stbi__uint16 *) stbi__errpuc(\"truncated\", \"Image data ends early\"); } /* mended */\n")

# The reason for a refusal is kept from call to call, and some refusals set none: they showed the
# reason of an earlier, unrelated file. Each load now starts without one.
glk_mend_stb_image(
  "   memset(ri, 0, sizeof(*ri)); // make sure it's initialized if we add new fields\n"
  "   memset(ri, 0, sizeof(*ri)); // make sure it's initialized if we add new fields\n   stbi__g_failure_reason = NULL; /* mended */\n")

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
