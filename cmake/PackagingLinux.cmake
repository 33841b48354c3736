# Linux installation and packages. `cmake --install` puts the two executables,
# the manual pages, the user guide and the file-manager actions under the prefix;
# CPack makes a .deb and a .tar.gz of that same tree (prefix /usr).
#
#   cmake --install build/native --prefix ~/.local
#   cpack --config build/native/CPackConfig.cmake      (scripts/package.sh)

include(GNUInstallDirs)

set(velkorane_dist ${CMAKE_CURRENT_SOURCE_DIR}/dist-files/linux)
set(velkorane_staging ${CMAKE_CURRENT_BINARY_DIR}/dist-files/linux)
set(VELKORANE_VERSION ${PROJECT_VERSION})
set(VELKORANE_MAINTAINER "The Velkorane developers <velkorane@example.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

# The Debian package's name, lower case as Debian wants it; its documents go
# into a folder of that name.
set(velkorane_package velkorane)
set(velkorane_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${velkorane_package})

# A directory made by the install, also one CPack stages, is 755 whatever the
# umask of whoever builds.
set(velkorane_dir_permissions
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${velkorane_dir_permissions})

install(TARGETS Velkorane Velkorith RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The wrapper that the file-manager actions run lies outside PATH; the setup
# finds it from its own folder by this relative path.
set(velkorane_run_dir ${CMAKE_INSTALL_LIBEXECDIR}/velkorane)
file(RELATIVE_PATH VELKORANE_RUN_FROM_BINDIR
     /${CMAKE_INSTALL_BINDIR} /${velkorane_run_dir}/velkorane-run)
configure_file(${velkorane_dist}/velkorane-user-setup.in
               ${velkorane_staging}/velkorane-user-setup @ONLY)
install(PROGRAMS ${velkorane_staging}/velkorane-user-setup DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${velkorane_dist}/velkorane-run DESTINATION ${velkorane_run_dir})

# The user guide and the manual page's list of messages come from the one
# source that the Windows guide is made from too (cmake/UserGuide.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/UserGuide.cmake)
velkorane_user_guide(SYSTEM linux OUTPUT ${velkorane_staging}/README VERSION ${PROJECT_VERSION})
velkorane_message_table(VELKORANE_MAN_MESSAGES FORMAT man SYSTEM linux)
string(REGEX REPLACE "\n$" "" VELKORANE_MAN_MESSAGES "${VELKORANE_MAN_MESSAGES}")

# Manual pages, compressed as Debian wants them (-n: no name or time inside,
# so the same page gives the same bytes); Velkorith's page is a link.
set(velkorane_manpages)
foreach(page Velkorane velkorane-user-setup)
  configure_file(${velkorane_dist}/${page}.1 ${velkorane_staging}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${velkorane_staging}/${page}.1.gz
    COMMAND gzip -9nf -k ${velkorane_staging}/${page}.1
    DEPENDS ${velkorane_staging}/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND velkorane_manpages ${velkorane_staging}/${page}.1.gz)
endforeach()
file(CREATE_LINK Velkorane.1.gz ${velkorane_staging}/Velkorith.1.gz SYMBOLIC)

# Debian's changelog of a native package. Its date is the configuration's, or
# SOURCE_DATE_EPOCH's where that is set (scripts/package.sh sets the last
# commit's), so that the same sources give the same changelog.
string(TIMESTAMP VELKORANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${velkorane_dist}/changelog.in ${velkorane_staging}/changelog @ONLY)
add_custom_command(OUTPUT ${velkorane_staging}/changelog.gz
  COMMAND gzip -9nf -k ${velkorane_staging}/changelog
  DEPENDS ${velkorane_staging}/changelog
  COMMENT "Compressing the package changelog")

add_custom_target(velkorane_dist_files ALL
  DEPENDS ${velkorane_manpages} ${velkorane_staging}/changelog.gz)

# What the packages hold, and nothing else: scripts/package.sh builds this
# target, not the test suites.
add_custom_target(velkorane_packaged)
add_dependencies(velkorane_packaged Velkorane Velkorith velkorane_dist_files)
if(TARGET velkorane-capture-time)
  add_dependencies(velkorane_packaged velkorane-capture-time)
endif()

install(FILES ${velkorane_manpages} ${velkorane_staging}/Velkorith.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The user guide is the installed documentation; the developers' README stays
# in the source.
install(FILES ${velkorane_staging}/README DESTINATION ${velkorane_docdir})
install(FILES ${velkorane_dist}/copyright ${velkorane_staging}/changelog.gz
        DESTINATION ${velkorane_docdir})
install(FILES main/icon/velkorane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${velkorane_dist}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${velkorane_package})

# The service menu and the scripts name the executables by full path, so they
# are written when the prefix is known: at install time (CPack's prefix is
# /usr, below its staging DESTDIR). The setup script writes them, as it does
# for a user. No desktop entry of an application: see velkorane-user-setup.
install(CODE "
  set(bin [[${CMAKE_INSTALL_BINDIR}]])
  set(run [[${velkorane_run_dir}/velkorane-run]])
  set(data [[${CMAKE_INSTALL_DATADIR}]])
  foreach(path bin run data)
    if(NOT IS_ABSOLUTE \"\${\${path}}\")
      set(\${path} \"\${CMAKE_INSTALL_PREFIX}/\${\${path}}\")
    endif()
  endforeach()
  set(shared [[${velkorane_staging}/shared]])
  file(REMOVE_RECURSE \"\${shared}\")
  execute_process(COMMAND sh [[${velkorane_staging}/velkorane-user-setup]] --shared-data
                          \"\${shared}\" \"\${bin}\" \"\${run}\"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"writing the file-manager actions failed: \${result}\")
  endif()
  file(INSTALL \"\${shared}/\" DESTINATION \"\${data}\" USE_SOURCE_PERMISSIONS
       DIRECTORY_PERMISSIONS ${velkorane_dir_permissions})
")

# Packages: `cpack --config CPackConfig.cmake` in the build folder.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME ${velkorane_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velkorane developers")
set(CPACK_PACKAGE_CONTACT "${VELKORANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give files a name that holds the date of their last write")
set(CPACK_PACKAGE_FILE_NAME ${velkorane_package}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
# The tarball holds the .deb's tree: usr/... below one top folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${VELKORANE_PACKAGE_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELKORANE_PACKAGE_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${velkorane_dir_permissions})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKORANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The tools are statically linked: the C library comes in only for what they
# load at run time, the code-set conversion modules of the release they were
# built with (libc6; the C.UTF-8 locale is in the essential libc-bin). The
# dynamically linked helper, where the build has one, adds its libraries,
# libc6 among them: CPack would name libc6 twice, so the dependencies are
# worked out when the package is made (CPackProjectConfig.cmake), libc6 once.
execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE velkorane_glibc ERROR_QUIET)
set(VELKORANE_GLIBC_VERSION "")
if(velkorane_glibc MATCHES "glibc ([0-9.]+)")
  set(VELKORANE_GLIBC_VERSION ${CMAKE_MATCH_1})
endif()
set(VELKORANE_HELPER "")
if(TARGET velkorane-capture-time)
  set(VELKORANE_HELPER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/velkorane-capture-time)
endif()
configure_file(${velkorane_dist}/CPackProjectConfig.cmake.in
               ${velkorane_staging}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${velkorane_staging}/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The error box is Japanese, whatever the user's language: without a Japanese
# font its dialog shows boxes. The small IPA font first; Noto CJK, which many
# desktops have already, does as well. The wrapper's dialogs are optional.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog | libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary on the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Velkorane renames each file named on its command line to a name that holds
the date of its last write: report.txt, last written on 19 June 2004, becomes
report_20040619.txt. Velkorith copies the file to that name instead. A taken
name gets a number; nothing is ever overwritten. The date pattern, its place
and a subfolder for the results are set in a settings file.
.
The package adds both to Dolphin's context menu (a service menu);
velkorane-user-setup adds them, for the user who runs it, to the Nautilus and
Nemo scripts and the Thunar custom actions. Neither ever becomes the
application that opens a file. A failure is shown in a dialog that names the
file and what to try.")

include(CPack)
