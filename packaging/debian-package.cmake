# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack` builds zendrix_<version>_<arch>.deb from the install rules (scripts/build-deb).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zendrix)
set(CPACK_PACKAGE_VENDOR "The Zendrix developers")
set(CPACK_PACKAGE_CONTACT "The Zendrix developers <developers@zendrix.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for one palette of 256 RGB colours")
set(CPACK_PACKAGE_DESCRIPTION
  "Zendrix edits the colour table of an 8-bit indexed image: 256 entries shown as a
16 x 16 grid above a strip of one-pixel lines. Entries marked as nodes bound
straight-line ramps in red, green and blue. Palettes load from and save to
JASC-PAL text, RIFF palettes and headerless tables; GIMP palettes, hex lists,
colour tables and indexed PNG, GIF and BMP images load too. zendrix-pal does
the same from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zendrix.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# What makes the menu entry, the icon and the file types take effect: their triggers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
