# The MP3 format decodes through Debian's libmpg123 (package libmpg123-dev).
pkg_check_modules(ORV_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(orvanta_library PUBLIC PkgConfig::ORV_MPG123)
