# The web build: the same engine, app and scenes compiled with Debian's emscripten for the
# browser, with the browser back ends of web/ in place of the desktop's window, curl and webcams.
# Its libraries come from scripts/web-deps.sh (Debian's source packages, built once into a cache
# outside the clone); SNOWY_WEB_DEPS names a prefix built before, else configuring builds one.

option(SNOWY_WEB_THREADS "The threaded flavour of the web build" OFF)
set(SNOWY_WEB_DEPS "" CACHE PATH "Prefix of the web build's libraries (scripts/web-deps.sh)")
if(NOT SNOWY_WEB_DEPS)
  message(STATUS "Web dependencies: scripts/web-deps.sh (a cold build takes a while)")
  set(deps_flavour)
  if(SNOWY_WEB_THREADS)
    set(deps_flavour --threads)
  endif()
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/web-deps.sh ${deps_flavour}
                  OUTPUT_VARIABLE deps_output RESULT_VARIABLE deps_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "scripts/web-deps.sh failed")
  endif()
  string(REGEX MATCH "[^\n]+$" deps_prefix "${deps_output}")
  set(SNOWY_WEB_DEPS "${deps_prefix}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS ${SNOWY_WEB_DEPS}/.complete)
  message(FATAL_ERROR "${SNOWY_WEB_DEPS} is not a complete web dependency prefix")
endif()
message(STATUS "Web dependencies: ${SNOWY_WEB_DEPS}")

# em++'s own JavaScript tools (run when linking) need Debian's node modules on the path.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# libc++ 13 lacks <coroutine> and floating-point <charconv>: web/compat stands in, first on the
# path. Exceptions are off by default in emscripten (catch would do nothing); the tasks' symmetric
# transfer needs tail calls; SIMD128 builds the kernels' SSE paths.
set(web_flags -fexceptions -mtail-call -msimd128)

# Two flavours from the same sources, each in its own build folder: one thread (any browser), and
# threads (-pthread: shared memory, the pool's workers and the detection's search on Web Workers)
# for a page that is cross-origin isolated. The page loads the threaded one where it can. Each
# has its own libraries (scripts/web-deps.sh --threads for this one).
# The most threads the page's pool takes, the main thread included: a phone's big cores; more
# bands than that gain little and cost memory (every thread is a worker holding the program).
set(SNOWY_WEB_MAX_THREADS 4 CACHE STRING "Most threads of the threaded page's pool")
if(SNOWY_WEB_THREADS)
  list(APPEND web_flags -pthread)
  add_compile_definitions(SNOWY_WEB_MAX_THREADS=${SNOWY_WEB_MAX_THREADS})
  # The heap of a threaded page may still grow: the JavaScript side then reads memory through
  # views renewed on growth, which emscripten warns about; the page's copies in and out are few.
  add_link_options(-Wno-pthreads-mem-growth)
endif()
add_compile_options(${web_flags} -Wno-deprecated-experimental-coroutine)
add_link_options(${web_flags})
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/compat)

function(web_dependency name)
  add_library(${name} INTERFACE IMPORTED)
  set(archives)
  foreach(a ${ARGN})
    list(APPEND archives ${SNOWY_WEB_DEPS}/lib/${a})
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${archives}"
                                           INTERFACE_INCLUDE_DIRECTORIES ${SNOWY_WEB_DEPS}/include)
endfunction()
web_dependency(web_zlib libz.a)
web_dependency(web_png libpng16.a libz.a)
web_dependency(web_deflate libdeflate.a)
web_dependency(web_turbojpeg libturbojpeg.a)
web_dependency(web_freetype libfreetype.a libz.a)
web_dependency(web_sqlite libsqlite3.a)
web_dependency(web_expat libexpat.a)
web_dependency(web_json)
web_dependency(web_hwy libhwy.a)
web_dependency(web_opencv libopencv_calib3d.a libopencv_features2d.a libopencv_flann.a
               libopencv_video.a libopencv_imgproc.a libopencv_core.a libz.a)
set_property(TARGET web_freetype APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             ${SNOWY_WEB_DEPS}/include/freetype2)
set_property(TARGET web_opencv APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             ${SNOWY_WEB_DEPS}/include/opencv4)

# A folder as a library, less the files that only a desktop has (curl, video files, webcams).
function(web_library name dir)
  cmake_parse_arguments(W "" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(e ${W_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${e})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${W_LINK})
endfunction()

web_library(snowy_protocol protocol)
web_library(snowy_core platform/core)
web_library(snowy_services platform/services EXCLUDE curl_http_client.cpp
            LINK snowy_core snowy_protocol web_sqlite web_json)
web_library(snowy_render platform/render LINK snowy_core web_png web_deflate web_turbojpeg web_hwy)
web_library(snowy_ar platform/ar
            EXCLUDE video_frame_source.cpp captured_frame_source.cpp photo_frame_source.cpp
                    frame_folder_source.cpp
            LINK snowy_core snowy_render snowy_services web_json web_expat web_zlib web_opencv)
web_library(snowy_ui platform/ui LINK snowy_core snowy_render snowy_services web_freetype web_json
            web_hwy)
web_library(snowy_media platform/media LINK snowy_core snowy_render snowy_services snowy_ui)
web_library(snowy_physics platform/physics LINK snowy_core)

# The app, one library per screen family, as in the desktop build.
set(snowy_platform snowy_protocol snowy_core snowy_services snowy_ui snowy_render snowy_media
    snowy_physics snowy_ar)
web_library(snowy_app_state app/state LINK ${snowy_platform})
web_library(snowy_app_ar_rig app/ar_rig LINK snowy_app_state)
web_library(snowy_app_first_screens app/first_screens LINK snowy_app_state)
web_library(snowy_app_home app/home LINK snowy_app_state)
web_library(snowy_app_scan_submit app/scan_submit LINK snowy_app_state snowy_app_ar_rig)
web_library(snowy_app_ar_experience app/ar_experience LINK snowy_app_state snowy_app_ar_rig)
web_library(snowy_app_exhibition app/exhibition LINK snowy_app_state)
web_library(snowy_scenes scenes LINK snowy_app_first_screens snowy_app_home snowy_app_scan_submit
            snowy_app_ar_experience snowy_app_exhibition)

# The simulated device's assembly is the browser's too: its World, systems and frame loop
# (without the photo tools, which read image files through OpenCV's codecs).
add_library(snowy_sim_device STATIC ${CMAKE_SOURCE_DIR}/sim/device/device.cpp)
target_include_directories(snowy_sim_device PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(snowy_sim_device PUBLIC snowy_scenes snowy_services)

add_subdirectory(web)

if(SNOWY_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
