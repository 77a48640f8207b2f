# Installation: the shared library (SONAME versioned), the headers, the
# tool, a CMake package (find_package(zelwerk3 CONFIG) -> zelwerk3::zelwerk3)
# and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS zelwerk3 EXPORT zelwerk3Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zelwerk3 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET zelwerk3_tool)
  install(TARGETS zelwerk3_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(ZW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelwerk3)
install(EXPORT zelwerk3Targets NAMESPACE zelwerk3:: DESTINATION ${ZW_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zelwerk3Config.cmake.in
  ${PROJECT_BINARY_DIR}/zelwerk3Config.cmake INSTALL_DESTINATION ${ZW_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelwerk3ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelwerk3Config.cmake ${PROJECT_BINARY_DIR}/zelwerk3ConfigVersion.cmake
  DESTINATION ${ZW_CMAKE_DIR})
if(NOT WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zelwerk3.pc.in ${PROJECT_BINARY_DIR}/zelwerk3.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/zelwerk3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
