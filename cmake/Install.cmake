# What `cmake --install` puts where, and the release packages CPack makes of
# it in dist/: a zip for Windows (the .exe files and README.txt with CR LF line
# ends, all in one folder) and an archive elsewhere (bin/, the manual pages
# and the README).
set(RIP_RELEASE_DATE 2026-12-12)

if(WIN32)
  set(readme_name README.txt)
  set(readme_newlines CRLF)
else()
  set(readme_name README)
  set(readme_newlines LF)
endif()
configure_file(doc/README.txt.in ${CMAKE_BINARY_DIR}/doc/${readme_name} @ONLY
  NEWLINE_STYLE ${readme_newlines})

if(WIN32)
  install(TARGETS ${RIP_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/doc/${readme_name} DESTINATION .)
else()
  include(GNUInstallDirs)
  install(TARGETS ${RIP_PROGRAMS} RUNTIME)
  install(FILES ${CMAKE_BINARY_DIR}/doc/${readme_name} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  foreach(program IN LISTS RIP_PROGRAMS)
    configure_file(doc/${program}.1.in ${CMAKE_BINARY_DIR}/doc/${program}.1 @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/doc/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
