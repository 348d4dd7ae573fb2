# fif_man_page(SOURCE) turns a manual page written for scdoc (NAME.SECTION.scd, beside
# its program) into roff in the build folder, and installs it with the programs. Pages
# are skipped, with one message, where scdoc is not installed.
find_program(FIF_SCDOC scdoc)
if(NOT FIF_SCDOC AND NOT WIN32)
  message(STATUS "scdoc not found: the manual pages are not built (Debian package scdoc)")
endif()

function(fif_man_page source)
  if(NOT FIF_SCDOC OR WIN32)
    return()
  endif()
  get_filename_component(page ${source} NAME_WLE)  # Quarnel.1
  get_filename_component(section ${page} LAST_EXT)  # .1
  string(SUBSTRING ${section} 1 -1 section)
  set(out ${PROJECT_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND sh -c "'${FIF_SCDOC}' < '${CMAKE_CURRENT_SOURCE_DIR}/${source}' > '${out}'"
                     DEPENDS ${source} VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set_property(GLOBAL APPEND PROPERTY FIF_MAN_PAGES ${out})
endfunction()
