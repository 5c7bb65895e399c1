# Read by cpack once for each generator: what goes into which release file.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/tilorm)
  set(CPACK_COMPONENTS_ALL program system)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The folder is self-contained: the settings file sits in it.
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_COMPONENTS_ALL program portable)
endif()
