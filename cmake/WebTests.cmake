# Builds the web page with emscripten beside this build (in web-page/) and
# tests it in Chromium, driven by Playwright from npm, and in Firefox ESR,
# driven by puppeteer-core from npm over WebDriver BiDi: the same files,
# messages and diagnosis as the native programs of this build give.
#
# RIP_WEB_TESTS: ON requires emscripten, chromium, firefox-esr, node and npm;
# AUTO uses them where they are installed, and requires them where the
# environment sets CI.
set(RIP_WEB_TESTS AUTO CACHE STRING "Build the web page and test it in browsers: ON, OFF or AUTO")
set_property(CACHE RIP_WEB_TESTS PROPERTY STRINGS ON OFF AUTO)
set(RIP_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
  CACHE FILEPATH "Emscripten's CMake toolchain file")

find_program(RIP_CHROMIUM NAMES chromium chromium-browser)
find_program(RIP_FIREFOX NAMES firefox-esr firefox)
find_program(RIP_NODE NAMES node nodejs)
find_program(RIP_NPM npm)

set(missing "")
if(NOT EXISTS ${RIP_EMSCRIPTEN_TOOLCHAIN})
  list(APPEND missing emscripten)
endif()
foreach(tool RIP_CHROMIUM RIP_FIREFOX RIP_NODE RIP_NPM)
  if(NOT ${tool})
    string(TOLOWER ${tool} name)
    string(REPLACE "rip_" "" name ${name})
    list(APPEND missing ${name})
  endif()
endforeach()
if(RIP_WEB_TESTS STREQUAL "AUTO" AND NOT DEFINED ENV{CI})
  if(missing)
    message(STATUS "Web page build and browser tests: off (no ${missing})")
    return()
  endif()
elseif(NOT RIP_WEB_TESTS)
  return()
endif()
if(missing)
  message(FATAL_ERROR
    "The web page and its tests need emscripten, chromium, firefox-esr and npm (no ${missing})")
endif()

include(${PROJECT_SOURCE_DIR}/cmake/NpmPackages.cmake)
rip_npm_packages(puppeteer-core/package.json)
rip_npm_packages(axe-core/axe.min.js)

include(ExternalProject)
set(web_dir ${CMAKE_BINARY_DIR}/web-page)
ExternalProject_Add(web_page_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${web_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${RIP_EMSCRIPTEN_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=Release
    -DRIP_WARNINGS_AS_ERRORS=${RIP_WARNINGS_AS_ERRORS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# The browsers and their drivers keep their profiles and downloads in TMPDIR:
# one in the build tree, emptied by the tests, so that nothing stays in the
# system's.
set(web_tmp ${CMAKE_BINARY_DIR}/web-tmp)
file(MAKE_DIRECTORY ${web_tmp})
set(web_env
  RIP_WEB_PAGE=${web_dir}/d88rip.html
  RIP_PROGRAMS_DIR=$<TARGET_FILE_DIR:marlrip>
  RIP_SAMPLES=${CMAKE_BINARY_DIR}/samples
  RIP_TEST_DISKS=${RIP_TEST_DISKS}
  RIP_CHROMIUM=${RIP_CHROMIUM}
  RIP_FIREFOX=${RIP_FIREFOX}
  RIP_VERSION=${PROJECT_VERSION}
  TMPDIR=${web_tmp})
# Every suite in each browser: web.SUITE in Chromium, web.firefox.SUITE in
# Firefox.
foreach(browser chromium firefox)
  set(prefix web.)
  if(browser STREQUAL "firefox")
    set(prefix web.firefox.)
  endif()
  foreach(suite cuts page map compare merge)
    add_test(NAME ${prefix}${suite}
      COMMAND ${CMAKE_COMMAND} -E env ${web_env} RIP_BROWSER=${browser}
        ${RIP_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/${suite}.test.mjs
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${prefix}${suite} PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
  endforeach()
endforeach()

# The page's cost in each browser, a benchmark run only when asked for:
# cmake --build build --target page_bench
add_custom_target(page_bench
  COMMAND ${CMAKE_COMMAND} -E env ${web_env} RIP_BROWSER=chromium
    ${RIP_NODE} ${PROJECT_SOURCE_DIR}/bench/page_cost.mjs
  COMMAND ${CMAKE_COMMAND} -E env ${web_env} RIP_BROWSER=firefox
    ${RIP_NODE} ${PROJECT_SOURCE_DIR}/bench/page_cost.mjs
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  USES_TERMINAL)
add_dependencies(page_bench web_page_build)
