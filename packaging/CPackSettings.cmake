# Packages: a Debian package (cpack -G DEB) on Linux, a ZIP elsewhere.
set(TICKDUMP_MAINTAINER "tickdump developers <dev@tickdump.example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME tickdump)
set(CPACK_PACKAGE_VENDOR "the tickdump authors")
set(CPACK_PACKAGE_CONTACT "${TICKDUMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "tickdump reads a VGM file, estimates the frame rate its AY-3-8910 music was played at \
from the waits of the log, cuts the register writes into frames and writes one PSG file per chip.")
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
