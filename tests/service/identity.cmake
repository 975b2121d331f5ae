# Identity tests: the path probe and the loader, each in a library of its own.
# The probes are images of the library's modules, exporting as the library does.
add_library(app_info_path_probe SHARED service/app_info_path_probe.cpp)
tsy_link(app_info_path_probe tsy_app_info_path)
target_compile_definitions(app_info_path_probe PRIVATE TESSALY_BUILDING_BASE)
set_target_properties(app_info_path_probe PROPERTIES PREFIX "")
tsy_static_runtime(app_info_path_probe)

tsy_test(app_info_path_test
  SOURCES service/app_info_path_test.cpp
  LIBS tsy_app_info_path tsy_test_support)
target_compile_definitions(app_info_path_test PRIVATE
  APP_INFO_PATH_PROBE="$<TARGET_FILE_NAME:app_info_path_probe>")
add_dependencies(app_info_path_test app_info_path_probe)

add_library(identity_probe SHARED service/identity_probe.cpp)
tsy_link(identity_probe tsy_identity)
target_compile_definitions(identity_probe PRIVATE TESSALY_BUILDING_BASE)
set_target_properties(identity_probe PROPERTIES PREFIX "")
tsy_static_runtime(identity_probe)

# On Windows the probes log into the machine's common application-data folder.
set(TSY_IDENTITY_LOG_LOCK "")
if(WIN32)
  set(TSY_IDENTITY_LOG_LOCK PROPERTIES RESOURCE_LOCK common_appdata)
endif()
tsy_test(identity_test
  SOURCES service/identity_test.cpp
  LIBS tsy_platform tsy_test_support ${TSY_IDENTITY_LOG_LOCK})
target_compile_definitions(identity_test PRIVATE IDENTITY_PROBE_PATH="$<TARGET_FILE:identity_probe>")
add_dependencies(identity_test identity_probe)

tsy_test(identity_exports_test
  SOURCES service/identity_exports_test.cpp
  LIBS tessaly_base tsy_test_support)
