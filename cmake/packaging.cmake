# What `cmake --install` puts where, and the packages CPack makes from it:
# .deb and .tar.gz on Linux, .zip on Windows. Components: the program, its manual
# and the example ("Unspecified"); LICENSE and NEWS.md ("upstream_docs"); Debian's
# copyright file and change log ("debian", in the .deb only).
include(GNUInstallDirs)
# Directory modes in packages must not depend on the umask of whoever builds them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(man_page ${PROJECT_BINARY_DIR}/linetex.1)
# What TeX reads: the template every output inputs, and the package it loads
# with its Lua files.
file(GLOB linetex_lua_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tex/*.lua)
set(linetex_tex_files examples/titlepag.tex tex/linetex.sty ${linetex_lua_files})
set(CPACK_PACKAGE_CONTACT "The linetex developers <linetex@example.org>")

if(WIN32)
  # The zip: linetex.exe, its manual as HTML, the licence and the example, side by side.
  install(TARGETS linetex RUNTIME DESTINATION .)
  install(FILES examples/manual.txt examples/manual.cfg examples/glossary.txt examples/glossary.cfg
          DESTINATION examples)
  # TeX's own layout, for MiKTeX or TeX Live on Windows to take as a root or copy.
  install(FILES ${linetex_tex_files} DESTINATION texmf/tex/latex/linetex)
  install(FILES packaging/texmf-windows.txt DESTINATION texmf RENAME README.txt)
  install(FILES LICENSE NEWS.md DESTINATION . COMPONENT upstream_docs)
  find_program(LINETEX_MANDOC mandoc)
  if(LINETEX_MANDOC)
    add_custom_command(OUTPUT linetex.html
                       COMMAND ${LINETEX_MANDOC} -Thtml ${man_page} > linetex.html
                       DEPENDS ${man_page} VERBATIM)
    add_custom_target(manual_html ALL DEPENDS linetex.html)
    install(FILES ${PROJECT_BINARY_DIR}/linetex.html DESTINATION .)
  else()
    message(WARNING "mandoc not found: the zip will lack the manual page")
  endif()
else()
  # Compressed as Debian wants it: best compression, no name or time stamp inside.
  find_program(LINETEX_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT linetex.1.gz
                     COMMAND ${LINETEX_GZIP} -9n -c ${man_page} > linetex.1.gz
                     DEPENDS ${man_page} VERBATIM)
  add_custom_command(OUTPUT changelog.gz
                     COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md
                             -DOUT=changelog -DPACKAGE=linetex
                             "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
                             -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
                     COMMAND ${LINETEX_GZIP} -9nf changelog
                     DEPENDS NEWS.md cmake/debian-changelog.cmake VERBATIM)
  add_custom_target(package_docs ALL DEPENDS linetex.1.gz changelog.gz)

  install(TARGETS linetex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/linetex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES examples/manual.txt examples/manual.cfg examples/glossary.txt examples/glossary.cfg
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # Where TeX finds the preamble from any folder: /usr/share/texmf in the .deb
  # (tex-common's trigger updates TeX's file list), share/texmf under any other
  # prefix (/usr/local/share/texmf is TeX's local tree: run mktexlsr there).
  install(FILES ${linetex_tex_files}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/texmf/tex/latex/linetex)
  install(FILES LICENSE NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT upstream_docs)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME linetex)
set(CPACK_PACKAGE_VENDOR "The linetex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert line-oriented documentation sources to LaTeX")
# The .deb's extended description; lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "linetex is a filter that turns a plain, line-oriented documentation
source into a LaTeX document. The first byte of each source line says
what the line is: running text, verbatim code, a section heading, a
table boundary or row, or a comment. Inside running text, LaTeX's
special characters are made to print as themselves, typewriter quotes
become curly quotes and backquotes switch bold type on and off.

It reads a file or standard input and writes a file or standard output,
in one pass and constant memory, whatever the size of the input or the
length of its lines. Its text files follow the DOS convention (CR LF
line ends, 0x1A ending the input). The preamble that every output
pulls in, titlepag.tex, and the package it loads are installed where
TeX finds them: pdflatex or lualatex typeset the output in any folder,
each document with its own title and language, in any script.")
set(CPACK_PACKAGE_FILE_NAME "linetex-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
configure_file(packaging/cpack-project.cmake.in cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION tex)
  # The C++ runtime is linked in; the C library is the only dependency.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  # What typesets the output: pdflatex for Latin letters, lualatex and the fonts
  # for every script.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "texlive-latex-base, lmodern, texlive-luatex, texlive-latex-recommended, fonts-lmodern, fonts-dejavu-core, fonts-noto-core, fonts-wqy-microhei, fonts-symbola, texlive-lang-other")
endif()
include(cmake/editors.cmake)  # the editor files: their own install rules
include(CPack)
