# The Debian package, made by CPack from what the install rules put in place
# (scripts/package builds the programs and runs cpack on the release build tree).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorin)
set(CPACK_PACKAGE_CONTACT "${VELMORIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velmorin_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description; CPack puts the summary line in front of it.
set(CPACK_PACKAGE_DESCRIPTION "Velmorin downloads every photo of one album of the Weibo photo service
into numbered .jpg files. The desktop program captures the session cookies
with an embedded login browser, then shows one row per photo while the
originals or the previews are saved. velmorin-cli runs the same downloads
from the command line and can resume an interrupted album.")

# Runtime libraries come from dpkg-shlibdeps; the CJK font is what the labels and the
# report list need to show their Chinese texts, which no library links in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wqy-microhei)

set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
