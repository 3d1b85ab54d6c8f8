# Installation and the Debian package.
#
#   cmake --install build --prefix /some/prefix
#   make package        (CPack, a .deb of every install component)
#
# Everything installs under GNU folders: the programs in bin/, the libraries the
# program loads by name in lib/vistereon/ (found through the programs' RUNPATH),
# their headers in include/vistereon/, the data folder in share/vistereon/
# (graphics/ and help/, which the program finds from its own folder), and the
# desktop files. Libraries in their own folders (src/ravelin, src/steadyview,
# webm) carry their own install() rules with a COMPONENT of their own; the
# package takes every component there is, so a new library needs no line here.
include(GNUInstallDirs)

set(VIST_DATADIR ${CMAKE_INSTALL_DATADIR}/vistereon)

# --- the programs ----------------------------------------------------------------
install(TARGETS vistereon vistereon-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vistereon)

# --- the data folder: graphics/ and help/ -----------------------------------------
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${VIST_DATADIR} COMPONENT vistereon)
# The help's window pictures are taken by a test under a (virtual) display
# (tests/app/help_screens_test.cpp, alone: scripts/take-help-screens.sh); the
# install takes them when no run of that test left them in the build folder,
# unless VISTEREON_NO_HELP_SCREENS is set.
install(CODE "
  set(_screens \"${CMAKE_BINARY_DIR}/help/screens\")
  if(NOT EXISTS \"\${_screens}/frmMain.png\" AND NOT DEFINED ENV{VISTEREON_NO_HELP_SCREENS})
    message(STATUS \"Taking the help's window pictures\")
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/take-help-screens.sh \"${CMAKE_BINARY_DIR}\"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(WARNING \"The help's window pictures could not be taken (\${_rc}); the help goes without them.\")
    endif()
  endif()" COMPONENT vistereon)
install(DIRECTORY ${CMAKE_BINARY_DIR}/help/screens DESTINATION ${VIST_DATADIR}/help COMPONENT vistereon
        OPTIONAL FILES_MATCHING PATTERN "*.png")

# --- desktop integration -------------------------------------------------------------
install(FILES ${CMAKE_SOURCE_DIR}/desktop/org.vistereon.Vistereon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT vistereon)
configure_file(${CMAKE_SOURCE_DIR}/desktop/org.vistereon.Vistereon.metainfo.xml
               ${CMAKE_BINARY_DIR}/desktop/org.vistereon.Vistereon.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/org.vistereon.Vistereon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT vistereon)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/vistereon-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vistereon.xml COMPONENT vistereon)
file(GLOB VIST_ICON_SIZES LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/desktop/icons
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/desktop/icons/*)
foreach(size ${VIST_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/${size}/vistereon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps COMPONENT vistereon)
endforeach()

# --- the man pages and bash completion, made from the programs' own help -----------
# The programs run here only to print their help; in a sanitizer build the
# libraries' caches left at exit are no reason to fail the build.
set(VIST_DOC_ENV ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy)
find_program(HELP2MAN help2man)
set(VIST_DOC_OUTPUTS)
if(HELP2MAN)
  foreach(prog vistereon-cli vistereon)
    if(prog STREQUAL "vistereon")
      set(_name "edit, convert and show stereoscopic 3D pictures and videos")
      set(_helpopt)
    else()
      set(_name "make, convert and edit stereoscopic 3D pictures and videos from the command line")
      set(_helpopt --help-option=--help-all)
    endif()
    set(_section 1)
    set(_man ${CMAKE_BINARY_DIR}/man/${prog}.${_section})
    add_custom_command(
      OUTPUT ${_man}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env ${VIST_DOC_ENV} ${HELP2MAN} --no-info --no-discard-stderr --section=${_section} --name=${_name}
              --include=${CMAKE_SOURCE_DIR}/desktop/${prog}.h2m --output=${_man} ${_helpopt} $<TARGET_FILE:${prog}>
      DEPENDS ${prog} ${CMAKE_SOURCE_DIR}/desktop/${prog}.h2m
      COMMENT "Making the man page of ${prog}" VERBATIM)
    list(APPEND VIST_DOC_OUTPUTS ${_man})
    install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section} COMPONENT vistereon)
  endforeach()
else()
  message(WARNING "help2man not found: no man pages (scripts/install-deps.sh installs it)")
endif()

set(VIST_COMPLETION ${CMAKE_BINARY_DIR}/completion/vistereon-cli)
add_custom_command(
  OUTPUT ${VIST_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E env ${VIST_DOC_ENV}
          ${CMAKE_SOURCE_DIR}/scripts/make-bash-completion.sh $<TARGET_FILE:vistereon-cli> ${VIST_COMPLETION}
  DEPENDS vistereon-cli ${CMAKE_SOURCE_DIR}/scripts/make-bash-completion.sh
  COMMENT "Making the bash completion of vistereon-cli" VERBATIM)
list(APPEND VIST_DOC_OUTPUTS ${VIST_COMPLETION})
add_custom_target(docs ALL DEPENDS ${VIST_DOC_OUTPUTS})
install(FILES ${VIST_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT vistereon)

# --- the Debian package ----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistereon)
set(CPACK_PACKAGE_VENDOR "Vistereon developers")
set(CPACK_PACKAGE_CONTACT "Vistereon developers <vistereon@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make, convert, edit and show stereoscopic 3D pictures and videos")
set(CPACK_PACKAGE_DESCRIPTION
    "Vistereon opens stereo pairs, pictures that hold both views in one of 28 stereo layouts, MPO files \
from stereo cameras, 2D pictures with depth maps and videos; aligns and edits pairs with a replayable \
filter list; builds depth maps; turns 2D into 3D; converts pictures and videos between layouts with \
their sound; and shows them on stereo displays. vistereon-cli runs the same core without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link come from dpkg-shlibdeps; the GStreamer
# elements they build pipelines of by name (appsrc, avimux, asfmux, the
# libav encoders and decoders) are declared here, with the packages that
# take in the desktop files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, shared-mime-info, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gimp")
# One package holds every component (the programs, the data and each library).
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
