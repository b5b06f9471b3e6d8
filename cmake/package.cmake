# Installing: the two programs, the instructions text the game shows (to be
# copied into the game's folder), the README and the sysop's guide, the
# changelog, the copyright file and the manual pages; and the Debian package of the same (cpack -G DEB
# in the build folder), made to pass the distribution's checks (lintian).

# The Windows build is a ZIP instead (cpack -G ZIP): the two programs at its
# top, the instructions text beside them, the guides and a sample
# configuration, as a sysop unpacks it into the door's folder.
if(WIN32)
  install(TARGETS tavro tavroset RUNTIME DESTINATION .)
  install(FILES demo/tavro.ins README.md debian/copyright DESTINATION .)
  install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
  # The demo's configuration, to start from (tavroset edits it).
  install(FILES demo/tavro.cfg DESTINATION sample)
  install(FILES demo/DOOR.SYS DESTINATION sample)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME tavro)
  set(CPACK_PACKAGE_VENDOR "Tavro")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME tavro-${PROJECT_VERSION}-win64)
  # The files at the archive's top, not in a folder named after it.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
# A game's programs go in games/ (/usr/games in the package, /usr/local/games
# for cmake --install; both are on Debian's PATH); -DTAVRO_INSTALL_GAMESDIR=bin
# puts them elsewhere.
set(TAVRO_INSTALL_GAMESDIR games CACHE PATH "Where the programs are installed, under the prefix")

# The changelog's latest entry is the project's version, so that the package,
# its changelog and cmake's version can never tell different stories.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog TAVRO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TAVRO_CHANGELOG_TOP MATCHES "^tavro \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog begins with \"${TAVRO_CHANGELOG_TOP}\": "
    "its latest entry must be for version ${PROJECT_VERSION}, the project's")
endif()

# Manual pages and the changelog are installed compressed, as Debian keeps
# them (gzip -9n: no name or time stamp, so a rebuild makes the same bytes).
set(TAVRO_COMPRESSED)
foreach(source man/tavro.1 man/tavroset.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/${source} ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND TAVRO_COMPRESSED ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${TAVRO_COMPRESSED})

install(TARGETS tavro tavroset RUNTIME DESTINATION ${TAVRO_INSTALL_GAMESDIR})
install(FILES demo/tavro.ins DESTINATION ${CMAKE_INSTALL_DATADIR}/tavro)
install(FILES README.md docs/SYSOP.md debian/copyright ${CMAKE_BINARY_DIR}/compressed/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/compressed/tavro.1.gz ${CMAKE_BINARY_DIR}/compressed/tavroset.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro)
set(CPACK_PACKAGE_VENDOR "Tavro")
set(CPACK_PACKAGE_CONTACT "Tavro maintainers <tavro@example.org>")
# The package's version is the project's (CPack's default, said here so that
# nothing else sets it).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [=[
Lestovane Durmazelle is a trading game that a bulletin board system (BBS)
starts for one caller at a time: the caller flies a cargo plane between six
cities, trades at prices that change with every flight, banks, pays off a
debt and meets the police on the way. Final net worths go into a top-scores
list that the game shows and writes out as two bulletins for the BBS.

The door runs on a small emulated PC of its own and serves the caller over
telnet, a socket the BBS hands over, standard I/O or a serial device, as the
BBS's drop file says (PCBOARD.SYS, DOOR32.SYS, DOOR.SYS, DORINFO,
CALLINFO.BBS or GENERIC.SYS). tavroset edits the door's configuration.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# Directories and files as dpkg expects them (0755 and 0644, owned by root).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A cross build is packaged for the machine it was built for, not this one.
if(CMAKE_CROSSCOMPILING)
  set(TAVRO_DEBIAN_ARCHES aarch64:arm64 arm:armhf x86_64:amd64 i686:i386)
  foreach(pair ${TAVRO_DEBIAN_ARCHES})
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 processor)
    list(GET pair 1 arch)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
    endif()
  endforeach()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
      "set CPACK_DEBIAN_PACKAGE_ARCHITECTURE to package this build")
  endif()
endif()

# The run-time dependencies are read off the programs by dpkg-shlibdeps where
# dpkg-dev is installed, and otherwise named here.
find_program(TAVRO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TAVRO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6")
endif()
include(CPack)
