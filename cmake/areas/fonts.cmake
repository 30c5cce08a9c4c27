# The interface's fourteen faces, compiled into the program as binary data
# (namespace OrvantaFonts, header "OrvantaFonts.h"). The files come from
# Debian's fonts-roboto-unhinted at configure time; the repository keeps no
# font binaries. The face in the role of the combined Latin + Chinese
# regular face is Roboto Regular: it carries no Chinese glyphs.
set(_orvanta_font_root "/usr/share/fonts/truetype/roboto/unhinted")
set(_orvanta_fonts
  "RobotoCJKSC-Regular.ttf=RobotoTTF/Roboto-Regular.ttf"
  "Roboto-Italic.ttf=RobotoTTF/Roboto-Italic.ttf"
  "Roboto-Thin.ttf=RobotoTTF/Roboto-Thin.ttf"
  "Roboto-ThinItalic.ttf=RobotoTTF/Roboto-ThinItalic.ttf"
  "Roboto-Light.ttf=RobotoTTF/Roboto-Light.ttf"
  "Roboto-LightItalic.ttf=RobotoTTF/Roboto-LightItalic.ttf"
  "Roboto-Medium.ttf=RobotoTTF/Roboto-Medium.ttf"
  "Roboto-MediumItalic.ttf=RobotoTTF/Roboto-MediumItalic.ttf"
  "Roboto-Bold.ttf=RobotoTTF/Roboto-Bold.ttf"
  "Roboto-BoldItalic.ttf=RobotoTTF/Roboto-BoldItalic.ttf"
  "RobotoCondensed-Bold.ttf=RobotoCondensed-Bold.ttf"
  "RobotoCondensed-Regular.ttf=RobotoCondensed-Regular.ttf"
  "Roboto-Black.ttf=RobotoTTF/Roboto-Black.ttf"
  "Roboto-BlackItalic.ttf=RobotoTTF/Roboto-BlackItalic.ttf")

set(_orvanta_font_dir "${CMAKE_BINARY_DIR}/fonts")
set(_orvanta_font_files)
foreach(_entry IN LISTS _orvanta_fonts)
  string(REPLACE "=" ";" _pair "${_entry}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _source)
  set(_from "${_orvanta_font_root}/${_source}")
  if(NOT EXISTS "${_from}")
    message(FATAL_ERROR "Font ${_from} is missing: install the Debian package fonts-roboto-unhinted (scripts/setup)")
  endif()
  configure_file("${_from}" "${_orvanta_font_dir}/${_name}" COPYONLY)
  list(APPEND _orvanta_font_files "${_orvanta_font_dir}/${_name}")
endforeach()

juce_add_binary_data(orvanta_fonts
  NAMESPACE OrvantaFonts
  HEADER_NAME OrvantaFonts.h
  SOURCES ${_orvanta_font_files})
# The generated arrays need no optimisation or debug information.
target_compile_options(orvanta_fonts PRIVATE -O0 -g0)
target_link_libraries(orvanta_ui PUBLIC orvanta_fonts)
