# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): the setup and
# the portable zip of one Windows build differ in their file names and in what
# they hold. The setup carries the tools and README.txt; the zip carries the
# same and the scripts that install them by hand (component "portable").
set(_velkorane_base "Velkorane-${CPACK_PACKAGE_VERSION}-${CPACK_VELKORANE_ARCH}")
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${_velkorane_base}-setup")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_VELKORANE_BUILD_DIR};Velkorane;tools;/")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "${_velkorane_base}")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_VELKORANE_BUILD_DIR};Velkorane;tools;/"
      "${CPACK_VELKORANE_BUILD_DIR};Velkorane;portable;/")
endif()
