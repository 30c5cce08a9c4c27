# The warning set of the stand-alone programs under platform/ (they build
# without JUCE, so without JUCE's recommended warning target): the same kind
# of checks, conversions and shadowing included.
function(orvanta_standalone_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wcast-align -Wredundant-decls -Wunused-parameter
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wzero-as-null-pointer-constant>)
endfunction()
