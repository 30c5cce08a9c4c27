# Helpers shared by the project's CMake files.

# Warnings for our own code (JUCE's module sources are compiled with their own).
function(orvanta_own_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Copies resources/ into DEST (a ".../Contents/Resources" folder) whenever
# TARGET is built. Only changed files are copied.
function(orvanta_add_resources_copy target dest)
  add_custom_command(TARGET ${target} PRE_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dest}"
    VERBATIM)
  if(EXISTS "${CMAKE_SOURCE_DIR}/resources")
    add_custom_command(TARGET ${target} PRE_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/resources" "${dest}"
      VERBATIM)
  endif()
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
