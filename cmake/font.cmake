# The glyph table of the text layer is generated here from an 8 x 8 PSF console font (plain or
# gzip-compressed). ZEL_FONT_PSF names the font; the default is a public-domain console font of
# the console-setup-linux package. ZEL_GLYPH_TABLE is the generated source of the text layer.
set(ZEL_FONT_PSF "/usr/share/consolefonts/Arabic-VGA8.psf.gz" CACHE FILEPATH
    "8 x 8 PSF console font (plain or .gz) that the text layer's glyphs are taken from")
if(NOT EXISTS "${ZEL_FONT_PSF}")
  message(FATAL_ERROR "ZEL_FONT_PSF: no font file at ${ZEL_FONT_PSF} (install console-setup-linux, "
                      "or name another 8 x 8 PSF font with -DZEL_FONT_PSF=...)")
endif()

find_package(ZLIB REQUIRED)
add_library(zel_font STATIC services/font/psf_font.cpp)
target_include_directories(zel_font PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zel_font PUBLIC ZLIB::ZLIB)
add_executable(zel_make_glyph_table services/font/make_glyph_table.cpp)
target_link_libraries(zel_make_glyph_table PRIVATE zel_font)

set(ZEL_GLYPH_TABLE "${CMAKE_BINARY_DIR}/generated/glyph_table.cpp")
add_custom_command(
  OUTPUT "${ZEL_GLYPH_TABLE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND zel_make_glyph_table "${ZEL_FONT_PSF}" "${ZEL_GLYPH_TABLE}"
  DEPENDS zel_make_glyph_table "${ZEL_FONT_PSF}"
  COMMENT "Making the glyph table from ${ZEL_FONT_PSF}"
  VERBATIM)
