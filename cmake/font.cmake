# The glyph table of the text layer is generated here from a PSF console font.
set(ZEL_GLYPH_TABLE "")
