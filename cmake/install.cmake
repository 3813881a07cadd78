# Install rules and the CMake package: `find_package(vorn_codegen CONFIG REQUIRED)` gives
# vorn::codegen, vorn::exchange (with vorn::support, the header-only vocabulary they share)
# and the imported executable vorn::vornc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vorn_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_codegen)

install(TARGETS vorn_support vorn_exchange vorn_codegen vornc
  EXPORT vorn_codegen_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/support/include/
    ${PROJECT_SOURCE_DIR}/exchange/include/
    ${PROJECT_SOURCE_DIR}/codegen/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp")
install(EXPORT vorn_codegen_targets
  NAMESPACE vorn::
  FILE vorn_codegenTargets.cmake
  DESTINATION ${vorn_package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vorn_codegenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorn_codegenConfig.cmake
  INSTALL_DESTINATION ${vorn_package_dir})
# 0.x releases: only the same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorn_codegenConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vorn_codegenConfig.cmake
    ${PROJECT_BINARY_DIR}/vorn_codegenConfigVersion.cmake
  DESTINATION ${vorn_package_dir})
