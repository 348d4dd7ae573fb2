# Run by `cmake --install` once the MIME definition is in place: rebuilds the MIME
# database of the prefix's share/mime (for /usr, the system's, which is what
# installing there means). A staged install (DESTDIR) leaves it to the package's
# triggers; FIF_REGISTER_ON_INSTALL=OFF turns it off.
if(NOT FIF_REGISTER_ON_INSTALL OR NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(FIF_UPDATE_MIME_DATABASE update-mime-database)
if(NOT FIF_UPDATE_MIME_DATABASE)
  message(STATUS "No update-mime-database: the MIME database is not updated")
  return()
endif()
set(mime "${CMAKE_INSTALL_PREFIX}/${FIF_MIME_DIR}")
message(STATUS "Updating the MIME database: ${mime}")
execute_process(COMMAND "${FIF_UPDATE_MIME_DATABASE}" "${mime}" RESULT_VARIABLE failed)
if(failed)
  message(WARNING "update-mime-database failed for ${mime}")
endif()
