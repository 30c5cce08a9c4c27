# The test peer of the window-message layer: a small Xlib program that plays
# a workstation's receiving side (tests/platform/windowmsg/peer). Built
# beside the test executables before anything that links the layer.
if(ORVANTA_BUILD_TESTS)
  add_executable(orvanta-spot-peer "${CMAKE_SOURCE_DIR}/tests/platform/windowmsg/peer/SpotPeer.cc")
  target_link_libraries(orvanta-spot-peer PRIVATE PkgConfig::ORV_SYS)
  set_target_properties(orvanta-spot-peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORVANTA_TEST_DIR}")
  add_dependencies(orvanta_windowmsg orvanta-spot-peer)
endif()
