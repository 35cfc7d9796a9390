# SPDX-License-Identifier: MIT
# Modes in the packages that do not depend on the umask of whoever makes
# them.  cpack runs this script twice:
#   - before it packs (CPACK_PRE_BUILD_SCRIPTS): every folder of the staged
#     tree becomes 0755 (install() sets the files' modes, not the folders');
#   - after it made a .deb (CPACK_POST_BUILD_SCRIPTS, CPACK_PACKAGE_FILES
#     set): the three members of its ar archive, which cpack stores with
#     the modes its own files had, become 0644, as dpkg-deb stores them.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  set(folders "${CPACK_TEMPORARY_DIRECTORY}")
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      list(APPEND folders "${path}")
    endif()
  endforeach()
  file(CHMOD ${folders} DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  return()
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  # An ar member's header is 60 bytes: name 16, time 12, owner 6, group 6,
  # mode 8 (octal, padded with spaces), size 10, and a 2-byte end; its data
  # follows, padded to an even length.  The archive starts with 8 bytes.
  file(SIZE "${package}" total)
  set(header 8)
  while(header LESS total)
    file(READ "${package}" size OFFSET ${header} LIMIT 58)
    string(SUBSTRING "${size}" 48 10 size)
    string(STRIP "${size}" size)
    math(EXPR mode_at "${header} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none"
        "${package}" ${mode_at}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot set the modes in ${package}")
    endif()
    math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
