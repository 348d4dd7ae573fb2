# Run by `cmake --install` once the loader is in place: brings the loader cache of the
# prefix up to date, so that gdk-pixbuf finds the loader.
#  - A staged install (DESTDIR) registers nothing: the package's own triggers do.
#  - Installed where the system's gdk-pixbuf looks (its own loaders folder), the
#    system's cache is rebuilt by gdk-pixbuf-query-loaders --update-cache.
#  - Anywhere else (a private prefix), the cache is written in the prefix, beside the
#    loaders folder, listing the prefix's loaders and the system's; the system's cache
#    is not touched. Programs use it with GDK_PIXBUF_MODULE_FILE=<that file>.
# FIF_REGISTER_ON_INSTALL=OFF turns all of it off.
if(NOT FIF_REGISTER_ON_INSTALL)
  return()
endif()
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged install: the gdk-pixbuf loader cache is left to the package")
  return()
endif()
if(NOT EXISTS "${FIF_PIXBUF_QUERY_LOADERS}")
  message(STATUS "No gdk-pixbuf-query-loaders: the loader cache is not updated")
  return()
endif()

set(loaders "${CMAKE_INSTALL_PREFIX}/${FIF_PIXBUF_LOADER_DIR}")
get_filename_component(loaders "${loaders}" REALPATH)
get_filename_component(system "${FIF_PIXBUF_SYSTEM_DIR}" REALPATH)
if(loaders STREQUAL system)
  message(STATUS "Updating the system's gdk-pixbuf loader cache")
  execute_process(COMMAND "${FIF_PIXBUF_QUERY_LOADERS}" --update-cache RESULT_VARIABLE failed)
else()
  get_filename_component(cache "${loaders}/../loaders.cache" ABSOLUTE)
  file(GLOB modules "${loaders}/*.so" "${system}/*.so")
  message(STATUS "Writing the gdk-pixbuf loader cache: ${cache}")
  execute_process(COMMAND "${FIF_PIXBUF_QUERY_LOADERS}" ${modules} OUTPUT_FILE "${cache}"
                  RESULT_VARIABLE failed)
endif()
if(failed)
  message(WARNING "gdk-pixbuf-query-loaders failed: the loader may not be found")
endif()
