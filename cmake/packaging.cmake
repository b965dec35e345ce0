# Installation (cmake --install) and the Debian package (cpack -G DEB, in the build folder).
#
#   bin/zorv                                     the program
#   share/man/man1/zorv.1                        its manual page
#   share/bash-completion/completions/zorv       completion, where each shell looks for it
#   share/zsh/vendor-completions/_zorv
#   share/fish/vendor_completions.d/zorv.fish
#   share/zorv/completions/zorv.ps1              PowerShell: dot-sourced by hand from a profile
#
# The program is installed stripped, as cmake --install --strip would (the build keeps its debug
# information for the debugger; an install is for running). ZORV_INSTALL_UNSTRIPPED=ON keeps it.
include(GNUInstallDirs)

option(ZORV_INSTALL_UNSTRIPPED "cmake --install keeps the program's debug information" OFF)
if(NOT ZORV_INSTALL_UNSTRIPPED)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP 1)")
endif()
install(TARGETS zorv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/zorv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completions/zorv.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zorv)
install(FILES ${CMAKE_SOURCE_DIR}/completions/_zorv DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/completions/zorv.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/completions/zorv.ps1 DESTINATION ${CMAKE_INSTALL_DATADIR}/zorv/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command line for the tools of a Taluga gateway's MCP servers")
set(CPACK_PACKAGE_DESCRIPTION
    "zorv turns the MCP servers registered in a Taluga gateway into a command line: every enabled \
server becomes a command, every tool of the server named a command under it, and each tool's \
input schema typed flags. Shell completion for bash, zsh and fish is included.")
set(CPACK_PACKAGE_CONTACT "zorv maintainers <maintainers@zorv.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zorv_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies from the libraries the program links (dpkg-shlibdeps), whichever are shared.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Where the package is built: only what install() names goes in.
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
