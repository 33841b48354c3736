# Fails when the win64 build that the Wine suites run is missing.
#   cmake -DBIN=<folder> -P check-win64-build.cmake
foreach(file Velkorane.exe Velkorith.exe profile_probe.exe install_probe.exe hold_file.exe)
  if(NOT EXISTS "${BIN}/${file}")
    message(FATAL_ERROR "no ${BIN}/${file}: build the win64 preset before the Wine suites")
  endif()
endforeach()
