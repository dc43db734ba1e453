# Installs the build tree into a scratch prefix, then builds and runs a tiny
# consumer against it through find_package(velmora) and through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The installed binaries search no working directory either.
find_program(READELF readelf REQUIRED)
set(installed_bin "")
if(EXISTS ${prefix}/bin/velmora)
  set(installed_bin -DPROGRAM=${prefix}/bin/velmora -DARGS=--version)
endif()
run(${CMAKE_COMMAND} -DREADELF=${READELF} -DFILES=${prefix} ${installed_bin}
    -P ${CMAKE_CURRENT_LIST_DIR}/check_run_paths.cmake)
message(STATUS "installed run paths: ${last_output}")
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
message(STATUS "find_package consumer: ${last_output}")

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
run(${PKG_CONFIG} --cflags --libs velmora)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
string(REGEX MATCH "-L([^ ;]+)" _ "${last_output}")
set(libdir ${CMAKE_MATCH_1})
run(c++ -std=c++17 ${CONSUMER_DIR}/consumer.cpp ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc_consumer)
run(${WORK_DIR}/pc_consumer)
message(STATUS "pkg-config consumer: ${last_output}")
