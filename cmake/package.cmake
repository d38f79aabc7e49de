# The Debian package organizer-link (cpack -G DEB, or scripts/package): everything a plain
# install puts in place, but man pages gzipped, the udev rule where udev reads it, the
# pkg-config file in the multiarch folder, and the copyright file and changelog Debian wants.
# Dependencies come from dpkg-shlibdeps; postinst and postrm reload the udev rules.
set(SUITE_PACKAGE_MAINTAINER "Organizer link maintainers <maintainers@organizer-link.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

# Files made for the package alone, built by the target package_contents.
find_program(GZIP gzip REQUIRED)
set(debian_folder ${PROJECT_BINARY_DIR}/debian)
set(debian_files)
function(suite_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(debian_files ${debian_files} ${output} PARENT_SCOPE)
endfunction()
foreach(page IN LISTS suite_man_pages)
  get_filename_component(name ${page} NAME)
  suite_gzip(${page} ${debian_folder}/man/${name}.gz)
  install(FILES ${debian_folder}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT Debian EXCLUDE_FROM_ALL)
endforeach()
suite_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${debian_folder}/changelog.Debian.gz)
install(FILES ${debian_folder}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME organizer-link COMPONENT Debian EXCLUDE_FROM_ALL)
set(debian_pkgconfig ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(debian_pkgconfig lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
endif()
suite_install_pkgconfig(${debian_pkgconfig} Debian EXCLUDE_FROM_ALL)

# What the package holds, built with everything (cpack -G DEB in a built folder needs it).
add_custom_target(package_contents ALL DEPENDS ${debian_files})
add_dependencies(package_contents download porter repacker rvtool platform KSRvPrtcl KSRvCmnd KSRvComm)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME organizer-link)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "load contacts, schedules and memos into handheld organizers")
set(CPACK_PACKAGE_DESCRIPTION "\
Loads organizer data from a PC into handheld electronic organizers over a
serial link (a docking-station cable or an infrared adapter): contacts,
schedules, memos, anniversaries, user-file records or programs, from QDT,
vCard or vCalendar files. rvtool backs up, restores and exports the records
of an RV organizer. The public KSC C API (ksc.h) comes with a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Stripped as Debian's own tools strip: the compiler's .comment section goes too.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/strip_comments.cmake)
set(CPACK_SUITE_STRIP ${CMAKE_STRIP})
# One package of the files every install gets and the Debian ones; not the plain install's.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified Debian)
include(CPack)
