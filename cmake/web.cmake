# The wasm builds, configured with emcmake (make web): the program for Node, which takes the same
# options as the native program and reads and writes the real files of the machine, and the site,
# in which the browser host shows the screen on a canvas and keeps the program's folder in the
# browser's storage. No emscripten port is used (they would be downloads), so there is no libpng:
# PNG images are refused with one line. ZEL_GLYPH_TABLE is the native build's generated table.
# ZEL_WEB_PART chooses what a tree builds, so that the site can be built for size (-Oz) and the
# Node build for speed, each in a tree of its own; ZEL_SITE_DIR is where the site goes.
set(ZEL_WEB_PART "both" CACHE STRING "what this wasm tree builds: node, site or both")
set(ZEL_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "where the site is built")

# --- build-web/node/zel: the program under Node, on the machine's own files ---
if(NOT ZEL_WEB_PART STREQUAL "site")
set(ZEL_NODE_DIR "${CMAKE_BINARY_DIR}/node")
add_executable(zel_node commands/main.cpp hosts/web/node_no_window.cpp)
target_link_libraries(zel_node PRIVATE zel_commands zel_shell zel_hosts)
target_link_options(zel_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0
                    --js-library "${CMAKE_SOURCE_DIR}/hosts/web/node_files.js"
                    --pre-js "${CMAKE_SOURCE_DIR}/hosts/web/node_start.js")
set_target_properties(zel_node PROPERTIES OUTPUT_NAME zel RUNTIME_OUTPUT_DIRECTORY "${ZEL_NODE_DIR}"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/hosts/web/node_files.js;${CMAKE_SOURCE_DIR}/hosts/web/node_start.js")
add_custom_command(TARGET zel_node POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/hosts/web/node-zel.sh" "${ZEL_NODE_DIR}/zel"
  VERBATIM)
endif()

# --- build-web/site: the page, its scripts and the wasm, to be served as static files ---
if(NOT ZEL_WEB_PART STREQUAL "node")
set(ZEL_PAGE_FILES index.html zel-page.js zel-store.js zel-audio.js zel-touch.js zel-share.js
    zel-timelapse-worker.js zel.webmanifest)
# The browser host is what openWindowHost opens. The image import reduces pixels with the files
# layer's code, so it belongs to the program, and the Node build's refusal of a window to that.
zel_files_of(web_files hosts/web EXCEPT hosts/web/image_import.cpp hosts/web/picture_now.cpp hosts/web/node_no_window.cpp
             hosts/web/site_refusals.cpp)
zel_layer(zel_web FILES ${web_files} LINKS zel_hosts zel_host_screen)
# The site is built for size, but the frame painter and the host that drives it for speed: they
# paint every pixel of the canvas, the title's first frame among them.
set_source_files_properties(hosts/screen/frame_painter.cpp hosts/web/web_host.cpp PROPERTIES COMPILE_OPTIONS -O2)
# The site has the commands' headers but not their code: it refuses the timelapse with one line.
zel_files_of(command_headers commands EXCEPT commands/main.cpp commands/timelapse_run.cpp
             commands/timelapse_unavailable.cpp)
zel_layer(zel_site_commands INTERFACE FILES ${command_headers} LINKS zel_shell zel_hosts)
add_executable(zel_site commands/main.cpp commands/timelapse_unavailable.cpp hosts/web/image_import.cpp hosts/web/picture_now.cpp hosts/web/site_refusals.cpp)
target_link_libraries(zel_site PRIVATE zel_site_commands zel_web)
# Waits unwind through the program's frames, never through the standard library's (none of its
# functions calls back into a wait), so those are left uninstrumented: a sixth less to download.
target_link_options(zel_site PRIVATE -sENVIRONMENT=web -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=[\"std::*\"]"
                    -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
                    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
                    --js-library "${CMAKE_SOURCE_DIR}/hosts/web/site_files.js"
                    --extern-pre-js "${CMAKE_SOURCE_DIR}/hosts/web/eager_compile.js")
set_target_properties(zel_site PROPERTIES OUTPUT_NAME zel RUNTIME_OUTPUT_DIRECTORY "${ZEL_SITE_DIR}"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/hosts/web/site_files.js;${CMAKE_SOURCE_DIR}/hosts/web/eager_compile.js")
# The page's timelapse: the program's own `zel timelapse`, run once in a worker of its own on a
# copy of the folder in memory (zel-timelapse-worker.js), so the page's program goes on meanwhile.
add_executable(zel_timelapse_worker commands/main.cpp hosts/web/node_no_window.cpp)
target_link_libraries(zel_timelapse_worker PRIVATE zel_commands zel_shell zel_hosts)
target_link_options(zel_timelapse_worker PRIVATE -sENVIRONMENT=worker -sINVOKE_RUN=0
                    -sEXPORTED_RUNTIME_METHODS=FS,callMain)
set_target_properties(zel_timelapse_worker PROPERTIES OUTPUT_NAME zel-timelapse RUNTIME_OUTPUT_DIRECTORY "${ZEL_SITE_DIR}")
set(ZEL_PAGE_OUTPUTS)
foreach(file ${ZEL_PAGE_FILES})
  add_custom_command(OUTPUT "${ZEL_SITE_DIR}/${file}"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/hosts/web/site/${file}" "${ZEL_SITE_DIR}/${file}"
    DEPENDS "${CMAKE_SOURCE_DIR}/hosts/web/site/${file}"
    VERBATIM)
  list(APPEND ZEL_PAGE_OUTPUTS "${ZEL_SITE_DIR}/${file}")
endforeach()
# The app's icon is the desktop icon the native build draws (ZEL_ICON_PNG).
add_custom_command(OUTPUT "${ZEL_SITE_DIR}/zel-icon.png"
  COMMAND ${CMAKE_COMMAND} -E copy "${ZEL_ICON_PNG}" "${ZEL_SITE_DIR}/zel-icon.png"
  DEPENDS "${ZEL_ICON_PNG}"
  VERBATIM)
list(APPEND ZEL_PAGE_OUTPUTS "${ZEL_SITE_DIR}/zel-icon.png")
add_custom_target(zel_page ALL DEPENDS ${ZEL_PAGE_OUTPUTS})
# The service worker's list of files and hashes, and the compressed copies a server sends.
find_program(ZEL_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(OUTPUT "${ZEL_SITE_DIR}/zel-offline.js"
  COMMAND "${ZEL_NODE}" "${CMAKE_SOURCE_DIR}/hosts/web/pack_site.js" "${ZEL_SITE_DIR}"
          "${CMAKE_SOURCE_DIR}/hosts/web/site/zel-offline.js"
  DEPENDS zel_site zel_timelapse_worker ${ZEL_PAGE_OUTPUTS} "${CMAKE_SOURCE_DIR}/hosts/web/pack_site.js"
          "${CMAKE_SOURCE_DIR}/hosts/web/site/zel-offline.js"
  VERBATIM)
add_custom_target(zel_site_pack ALL DEPENDS "${ZEL_SITE_DIR}/zel-offline.js")
endif()
