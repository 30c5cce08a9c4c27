# Helpers shared by the project's CMake files.

# Warnings for our own code (JUCE's module sources are compiled with their own).
function(orvanta_own_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Copies resources/ into DEST (a ".../Contents/Resources" folder) before
# TARGET is built. One copying target per destination, so that executables
# sharing a resources folder never copy into it at the same time.
function(orvanta_add_resources_copy target dest)
  string(MD5 _hash "${dest}")
  set(_copy "orvanta_resources_${_hash}")
  if(NOT TARGET ${_copy})
    if(EXISTS "${CMAKE_SOURCE_DIR}/resources")
      add_custom_target(${_copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dest}"
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/resources" "${dest}"
        VERBATIM)
    else()
      add_custom_target(${_copy} COMMAND ${CMAKE_COMMAND} -E make_directory "${dest}" VERBATIM)
    endif()
  endif()
  add_dependencies(${target} ${_copy})
endfunction()

# Places an executable built by platform/ (mongod, mongoexport, ...) in every
# resources folder of ORVANTA_RESOURCE_DIRS after it is built.
function(orvanta_add_resource_executable target)
  foreach(dir IN LISTS ORVANTA_RESOURCE_DIRS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${dir}/"
      VERBATIM)
  endforeach()
endfunction()
