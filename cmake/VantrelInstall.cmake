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

# pkg-config: relocatable (the prefix is found from the file's own folder). A static library's
# own dependencies are public, so that plain use (without --static) links it; a shared one's
# are private. No -std=: C++20 or later is the user's choice (the headers say when it is missing).
file(RELATIVE_PATH VANTREL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VANTREL_PC_TO_PREFIX "${VANTREL_PC_TO_PREFIX}")
set(own_requires "")
if(NOT WIN32)
  set(own_requires "pugixml")
endif()
if(X11_FOUND)
  string(APPEND own_requires " x11")
endif()
if(VANTREL_WITH_NATS)
  string(APPEND own_requires " libnats")
endif()
set(VANTREL_PC_REQUIRES "")
if(NOT WIN32)
  set(VANTREL_PC_REQUIRES "fmt")
endif()
if(BUILD_SHARED_LIBS)
  set(VANTREL_PC_REQUIRES_PRIVATE "${own_requires}")
  set(VANTREL_PC_LIBS "")
  set(VANTREL_PC_LIBS_PRIVATE "-pthread")
else()
  string(STRIP "${VANTREL_PC_REQUIRES} ${own_requires}" VANTREL_PC_REQUIRES)
  set(VANTREL_PC_REQUIRES_PRIVATE "")
  set(VANTREL_PC_LIBS "-pthread")
  set(VANTREL_PC_LIBS_PRIVATE "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel.pc.in ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
