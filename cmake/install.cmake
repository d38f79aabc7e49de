# cmake --install: programs in bin/, the shared libraries and the driver plug-in in the
# private lib/organizer-link/ folder, ksc.h in include/ with its pkg-config file, man pages and
# documents in share/. The component "Local" holds what only a plain install gets; the
# component "Debian" (left out of a plain install) what only the Debian package gets, in the
# places Debian wants (cmake/package.cmake).
install(TARGETS download porter repacker rvtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform KSRvPrtcl KSRvCmnd KSRvComm
  LIBRARY DESTINATION ${SUITE_PRIVATE_LIBDIR}
  RUNTIME DESTINATION ${SUITE_PRIVATE_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/linkcommand/include/ksc.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(suite_man_pages
  ${PROJECT_SOURCE_DIR}/docs/man/download.1
  ${PROJECT_SOURCE_DIR}/docs/man/porter.1
  ${PROJECT_SOURCE_DIR}/docs/man/repacker.1
  ${PROJECT_SOURCE_DIR}/rvtool/rvtool.1)
install(FILES ${suite_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Local)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# organizer-link.pc is written when installing: its prefix is the one installed into (a
# plain install's --prefix, the package's /usr).
function(suite_install_pkgconfig destination component)
  set(written ${PROJECT_BINARY_DIR}/pkgconfig/${component}/organizer-link.pc)
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(SUITE_PRIVATE_LIBDIR \"${SUITE_PRIVATE_LIBDIR}\")
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/organizer-link.pc.in\" \"${written}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES \"${written}\")"
    COMPONENT ${component} ${ARGN})
endfunction()
suite_install_pkgconfig(${CMAKE_INSTALL_LIBDIR}/pkgconfig Local)

# "uninstall" removes every file the last cmake --install of this build put in place (its
# install_manifest.txt) and the suite's own folders that are left empty; nothing else.
configure_file(${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)

include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
