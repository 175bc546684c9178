# Editor support: the Vim files (syntax, file type detection, comment settings)
# and the VS Code extension folder with the TextMate grammar.
#   .deb: the Vim files as Debian's Vim add-ons are, under /usr/share/vim/addons
#         and registered for vim-addon-manager ("vim_addons", in the .deb only);
#   .tar.gz and cmake --install: share/vim/vimfiles, where a Vim of the same
#         prefix looks ("vimfiles");
#   every package: the VS Code folder in share/linetex/editors/vscode, and on
#         Windows both folders in editors/ beside linetex.exe.
set(linetex_vim_files syntax ftdetect ftplugin)
set(linetex_vscode_files package.json language-configuration.json README.md)
list(TRANSFORM linetex_vscode_files PREPEND editors/vscode/)

# The extension carries its own version: it must be the program's.
file(READ editors/vscode/package.json linetex_vscode_manifest)
string(JSON linetex_vscode_version GET "${linetex_vscode_manifest}" version)
if(NOT linetex_vscode_version STREQUAL PROJECT_VERSION)
  message(SEND_ERROR "editors/vscode/package.json has version ${linetex_vscode_version}, "
                     "the project ${PROJECT_VERSION}")
endif()
if(WIN32)
  foreach(dir IN LISTS linetex_vim_files)
    install(FILES editors/vim/${dir}/linetex.vim DESTINATION editors/vim/${dir})
  endforeach()
  install(FILES ${linetex_vscode_files} DESTINATION editors/vscode)
  install(FILES editors/vscode/syntaxes/linetex.tmLanguage.json
          DESTINATION editors/vscode/syntaxes)
else()
  foreach(dir IN LISTS linetex_vim_files)
    install(FILES editors/vim/${dir}/linetex.vim
            DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/addons/${dir}
            COMPONENT vim_addons EXCLUDE_FROM_ALL)
    install(FILES editors/vim/${dir}/linetex.vim
            DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/${dir} COMPONENT vimfiles)
  endforeach()
  install(FILES packaging/vim-registry.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/registry
          RENAME linetex.yaml COMPONENT vim_addons EXCLUDE_FROM_ALL)
  set(vscode_dir ${CMAKE_INSTALL_DATADIR}/linetex/editors/vscode)
  install(FILES ${linetex_vscode_files} DESTINATION ${vscode_dir})
  install(FILES editors/vscode/syntaxes/linetex.tmLanguage.json DESTINATION ${vscode_dir}/syntaxes)
endif()

# `cmake --build build --target vsix` packs the extension for
# `code --install-extension`, with vsce from `npm ci` in editors/tests (or on
# the PATH). Not part of the packages: vsce stamps its archive with the time.
find_program(LINETEX_VSCE vsce HINTS ${PROJECT_SOURCE_DIR}/editors/tests/node_modules/.bin)
if(LINETEX_VSCE)
  set(vsix ${PROJECT_BINARY_DIR}/linetex-${PROJECT_VERSION}.vsix)
  set(stage ${PROJECT_BINARY_DIR}/vscode-extension)
  add_custom_command(OUTPUT ${vsix}
                     COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
                     COMMAND ${CMAKE_COMMAND} -E copy_directory
                             ${PROJECT_SOURCE_DIR}/editors/vscode ${stage}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}
                     COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
                             ${LINETEX_VSCE} package --allow-missing-repository --out ${vsix}
                     DEPENDS ${linetex_vscode_files} editors/vscode/syntaxes/linetex.tmLanguage.json
                     VERBATIM)
  add_custom_target(vsix DEPENDS ${vsix})
endif()
