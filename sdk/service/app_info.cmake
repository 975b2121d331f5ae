# Application identity. The path half needs no JsonCpp, so the Windows lane links
# and tests it; the loader is compiled there and linked where JsonCpp can be.
tsy_module(tsy_app_info_path
  SOURCES service/app_info_path.cpp
  HOST service/app_info_os_host.cpp
  WIN  service/app_info_os_win.cpp
  DEPS tsy_platform)

tsy_module(tsy_identity
  SOURCES service/app_info.cpp
  DEPS tsy_app_info_path tsy_logging tsy_jsoncpp_headers)
