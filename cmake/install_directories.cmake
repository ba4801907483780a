# CMake creates the parents of installed files under the installer's umask,
# so a sysop's 077 would leave bin/ or share/doc/marquel2/ unreadable to
# the BBS's user, and the Debian package's directories 0700. Run once
# before the install rules (NOTE) and once after them (FIX): the
# directories this installation created, and only those, become 0755. A
# DESTDIR stage (the Debian package's too) is the installation's own, so
# there every directory on the way to its files does.
#
# In: MARQUEL_DIRECTORY_STEP (NOTE or FIX), MARQUEL_INSTALL_DIRECTORIES
# (relative to the prefix).
cmake_policy(VERSION 3.20)  # an install script starts with the oldest policies
set(root "$ENV{DESTDIR}")
string(REGEX REPLACE "/+$" "" root "${root}")
set(chain)
foreach(relative ${MARQUEL_INSTALL_DIRECTORIES})
  set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${relative}")
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "/+$" "" dir "${dir}")
  while(NOT dir STREQUAL root AND NOT dir STREQUAL "" AND NOT dir STREQUAL "/")
    list(APPEND chain "${dir}")
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES chain)

if(MARQUEL_DIRECTORY_STEP STREQUAL "NOTE")
  set(MARQUEL_DIRECTORIES_BEFORE)
  foreach(dir ${chain})
    if(IS_DIRECTORY "${dir}")
      list(APPEND MARQUEL_DIRECTORIES_BEFORE "${dir}")
    endif()
  endforeach()
else()
  foreach(dir ${chain})
    if(IS_DIRECTORY "${dir}" AND (NOT root STREQUAL "" OR NOT dir IN_LIST MARQUEL_DIRECTORIES_BEFORE))
      file(CHMOD "${dir}" DIRECTORY_PERMISSIONS
           OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endif()
