# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder, or the `package` target.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
if(NOT DEFINED CPACK_PACKAGE_CONTACT)
    set(CPACK_PACKAGE_CONTACT "The Quorvel developers <quorvel@users.noreply.github.com>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split large NSP files into parts that fit on FAT32")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel cuts one large .nsp file into numbered parts 00, 01, ... of at most
4,294,901,760 bytes, so that every part fits on a FAT32 volume. The parts go into
a new folder beside the file; joined in order they are the file again.
.
It splits a copy, leaving the original as it was, or splits in place, needing
free space of one part only and keeping the data whole even across a crash.
The package holds the window, quorvel, and the commands quorvel-split, which
splits from the terminal, and quorvel-join, which joins the parts back into the
file or finishes a split that stopped.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUORVEL_BUILD_APP)
    # Loaded at run time, so the linker does not name them: the SVG icon's image and icon
    # plugins, and the platform plugins without which no window opens.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")
endif()

include(CPack)
