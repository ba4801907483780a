# Run at install time (install(CODE)), so that the paths the manual pages
# name are those of the installation itself: --prefix, or /usr in the
# Debian package. The pages are gzipped as Debian installs them.
#
# In: MAN_SOURCES (the man/*.in files), MAN_WORK_DIR, MAN_DESTINATION and
# DOC_DESTINATION (relative to the prefix), PROJECT_VERSION, and the
# changelog to compress beside the README.
cmake_policy(VERSION 3.20)  # an install script starts with the oldest policies
set(DOCDIR "${DOC_DESTINATION}")
if(NOT IS_ABSOLUTE "${DOCDIR}")
  set(DOCDIR "${CMAKE_INSTALL_PREFIX}/${DOCDIR}")
endif()
# One work directory per destination: installs may run side by side.
string(MD5 work_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${MAN_WORK_DIR}/${work_key}")
file(MAKE_DIRECTORY "${work}")

find_program(GZIP gzip REQUIRED)
function(gzip_to source target)
  execute_process(COMMAND "${GZIP}" -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
endfunction()

set(pages)
foreach(source ${MAN_SOURCES})
  get_filename_component(page "${source}" NAME_WLE)
  configure_file("${source}" "${work}/${page}" @ONLY)
  gzip_to("${work}/${page}" "${work}/${page}.gz")
  list(APPEND pages "${work}/${page}.gz")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MAN_DESTINATION}" TYPE FILE FILES ${pages})

gzip_to("${CHANGELOG}" "${work}/changelog.gz")
file(INSTALL DESTINATION "${DOCDIR}" TYPE FILE FILES "${work}/changelog.gz")
