# cmake --install: the public headers, both libraries, and a package config so a
# client project can find_package(tessaly_base).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library finds tessaly_ipcmessage beside itself.
set_target_properties(tessaly_base tessaly_ipcmessage PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tessaly_base tessaly_ipcmessage EXPORT tessaly_baseTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/tessaly DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tessaly_baseTargets NAMESPACE tessaly:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessaly_base)
configure_package_config_file(cmake/tessaly_baseConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/tessaly_baseConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessaly_base)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/tessaly_baseConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/tessaly_baseConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/tessaly_baseConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessaly_base)
