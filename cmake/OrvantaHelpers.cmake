# Helpers shared by the project's CMake files.

# Warnings for our own code (JUCE's module sources are compiled with their own).
function(orvanta_own_warnings target)
  target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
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

# orvanta_add_area(NAME [ENGINE] DIRS dir... [USES area...] [EXCLUDE regex...])
# One area of the application: a static library "orvanta_NAME" of every
# source under DIRS, linking exactly the areas it USES (and the JUCE
# modules). ENGINE areas may not include the user interface or a JUCE GUI
# module. The graph is recorded for orvanta_write_layer_graph.
function(orvanta_add_area name)
  cmake_parse_arguments(A "ENGINE" "" "DIRS;USES;EXCLUDE" ${ARGN})
  set(_srcs)
  foreach(_d IN LISTS A_DIRS)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${_d}")
      continue() # an area not started yet
    endif()
    file(GLOB_RECURSE _s CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${_d}/*.cpp" "${CMAKE_SOURCE_DIR}/${_d}/*.h")
    list(APPEND _srcs ${_s})
  endforeach()
  foreach(_x IN LISTS A_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${_x}")
  endforeach()
  set(_deps)
  foreach(_u IN LISTS A_USES)
    if(NOT TARGET orvanta_${_u})
      message(FATAL_ERROR "Area ${name} uses ${_u}, which is not defined before it")
    endif()
    list(APPEND _deps orvanta_${_u})
  endforeach()
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(orvanta_${name} STATIC ${_srcs})
    target_link_libraries(orvanta_${name} PUBLIC ${_deps} orvanta_juce)
    orvanta_own_warnings(orvanta_${name})
  else()
    # Headers only, or not started yet.
    add_library(orvanta_${name} INTERFACE)
    target_link_libraries(orvanta_${name} INTERFACE ${_deps} orvanta_juce)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANTA_AREAS "${name}")
  set_property(GLOBAL PROPERTY ORVANTA_AREA_DIRS_${name} "${A_DIRS}")
  set_property(GLOBAL PROPERTY ORVANTA_AREA_USES_${name} "${A_USES}")
  set_property(GLOBAL PROPERTY ORVANTA_AREA_ENGINE_${name} "${A_ENGINE}")
endfunction()

# Writes the recorded area graph as a CMake script that
# cmake/CheckLayers.cmake reads.
function(orvanta_write_layer_graph file)
  get_property(_areas GLOBAL PROPERTY ORVANTA_AREAS)
  set(_text "set(ORVANTA_AREAS \"${_areas}\")\n")
  foreach(_a IN LISTS _areas)
    get_property(_dirs GLOBAL PROPERTY ORVANTA_AREA_DIRS_${_a})
    get_property(_uses GLOBAL PROPERTY ORVANTA_AREA_USES_${_a})
    get_property(_engine GLOBAL PROPERTY ORVANTA_AREA_ENGINE_${_a})
    string(APPEND _text "set(ORVANTA_AREA_DIRS_${_a} \"${_dirs}\")\n")
    string(APPEND _text "set(ORVANTA_AREA_USES_${_a} \"${_uses}\")\n")
    string(APPEND _text "set(ORVANTA_AREA_ENGINE_${_a} \"${_engine}\")\n")
  endforeach()
  file(WRITE "${file}" "${_text}")
endfunction()
