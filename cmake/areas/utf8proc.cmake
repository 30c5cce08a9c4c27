# Unicode case mapping for the core area (lowerCaseByCodePoint), from
# Debian's libutf8proc-dev.
pkg_check_modules(ORV_UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(orvanta_core PUBLIC PkgConfig::ORV_UTF8PROC)
