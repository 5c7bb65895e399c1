# Read by cpack once for each generator: what goes into which release file.
# Each file is one package made of the components listed here.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/tilorm)
  set(CPACK_COMPONENTS_ALL program system)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The folder is self-contained: the settings file sits in it, and nothing
  # is placed outside it.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_COMPONENTS_ALL program portable)
  # An absolute path would be installed into the building machine itself.
  set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
else()
  message(FATAL_ERROR "No release file of kind ${CPACK_GENERATOR}")
endif()
