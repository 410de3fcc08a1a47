# cmake -DBUILD=FOLDER -P build.cmake: the mutants' fixture, which builds
# them (target mutants) before their tests run, with
# CMAKE_BUILD_PARALLEL_LEVEL jobs, or one per core.
cmake_minimum_required(VERSION 3.24)
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target mutants -j ${jobs}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the mutants do not build")
endif()
