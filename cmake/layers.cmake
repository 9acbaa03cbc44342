# The program is built in layers, each a library that sees only its own headers and those of the
# layers it links. Every layer's headers are linked into an include tree of its own under
# build/layers/NAME/, laid out as in the source tree, and only that tree is on the include path
# of the layer and of what links it. An #include that reaches up or sideways therefore fails to
# compile instead of quietly tying the layers into a knot.
#
#   zel_layer(NAME FILES file... [LINKS layer-or-library...] [INTERFACE])
#
# FILES are paths relative to the source root: .cpp files are compiled into the layer, .h files
# are its headers.
function(zel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "INTERFACE" "" "FILES;LINKS")
  set(tree "${CMAKE_BINARY_DIR}/layers/${name}")
  file(REMOVE_RECURSE "${tree}")
  set(sources "")
  foreach(path IN LISTS layer_FILES)
    if(path MATCHES "\\.h$")
      get_filename_component(folder "${tree}/${path}" DIRECTORY)
      file(MAKE_DIRECTORY "${folder}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${path}" "${tree}/${path}" SYMBOLIC)
    else()
      list(APPEND sources "${CMAKE_SOURCE_DIR}/${path}")
    endif()
  endforeach()
  if(layer_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${tree}")
    target_link_libraries(${name} INTERFACE ${layer_LINKS})
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${tree}")
    target_link_libraries(${name} PUBLIC ${layer_LINKS})
  endif()
endfunction()

# The files of a folder (not its subfolders) relative to the source root, minus EXCEPT.
function(zel_files_of out folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCEPT")
  file(GLOB found CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  if(arg_EXCEPT)
    list(REMOVE_ITEM found ${arg_EXCEPT})
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
