# Packages: a Debian package (cpack -G DEB) on Linux, a ZIP elsewhere.
set(TICKDUMP_MAINTAINER "tickdump developers <dev@tickdump.example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME tickdump)
set(CPACK_PACKAGE_VENDOR "the tickdump authors")
set(CPACK_PACKAGE_CONTACT "${TICKDUMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 columns: the Debian package shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION [=[
tickdump turns a VGM log of AY-3-8910 music, as ripped from games and demos
of the ZX Spectrum, Amstrad CPC, MSX and Atari ST, into PSG files, the
register dumps that hardware players and chiptune trackers take.
It estimates the frame rate the music was played at from the waits of the
log, cuts the register writes into frames of that length and writes one PSG
file per chip, the loop point marked. It reads gzipped .vgz files as they
are, and converts many files, or every VGM file of a folder, in one run.]=])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TICKDUMP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
