# The npm packages the web page is built and tested with, as package-lock.json
# pins them, installed into node_modules/ when `file` is not there yet.
function(rip_npm_packages file)
  if(EXISTS ${PROJECT_SOURCE_DIR}/node_modules/${file})
    return()
  endif()
  find_program(RIP_NPM npm REQUIRED)
  message(STATUS "Installing the page's npm packages (npm ci)")
  execute_process(COMMAND ${RIP_NPM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
