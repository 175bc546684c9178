# Packages made from the same commit are the same bytes wherever they are built.
# CPack stamps every file with SOURCE_DATE_EPOCH; when the caller sets none, the
# date of the last commit is used, so that a plain `cpack` in a clean clone is
# reproducible too. Source paths are kept out of the objects.
set(LINETEX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(LINETEX_SOURCE_DATE_EPOCH STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE LINETEX_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  # The PE header would carry the link time.
  add_link_options(LINKER:--no-insert-timestamp)
endif()
