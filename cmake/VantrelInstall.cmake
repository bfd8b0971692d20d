# Installs the library, its public headers (the HEADERS file set), the CMake package and a
# pkg-config file.
install(TARGETS vantrel EXPORT VantrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VantrelTargets NAMESPACE Vantrel:: FILE VantrelTargets.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VantrelConfig.cmake ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

# pkg-config: relocatable (the prefix is found from the file's own folder); a static library's
# own dependencies are listed as private.
file(RELATIVE_PATH VANTREL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VANTREL_PC_TO_PREFIX "${VANTREL_PC_TO_PREFIX}")
set(VANTREL_PC_REQUIRES_PRIVATE "")
if(NOT WIN32)
  set(VANTREL_PC_REQUIRES_PRIVATE "pugixml")
endif()
if(X11_FOUND)
  string(APPEND VANTREL_PC_REQUIRES_PRIVATE " x11")
endif()
if(VANTREL_WITH_NATS)
  string(APPEND VANTREL_PC_REQUIRES_PRIVATE " libnats")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel.pc.in ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
