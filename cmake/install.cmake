# cmake --install: programs in bin/, the shared libraries and the driver plug-in in the
# private lib/organizer-link/ folder, ksc.h in include/, man pages and documents in share/.
install(TARGETS download porter repacker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform KSRvPrtcl KSRvCmnd KSRvComm
  LIBRARY DESTINATION ${SUITE_PRIVATE_LIBDIR}
  RUNTIME DESTINATION ${SUITE_PRIVATE_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/linkcommand/include/ksc.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/man/download.1
  ${PROJECT_SOURCE_DIR}/docs/man/porter.1
  ${PROJECT_SOURCE_DIR}/docs/man/repacker.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
