# The browser edition's compiler and linker settings, for emscripten's toolchain (scripts/build-web).

# Exceptions in WebAssembly itself: the engine's faults unwind without a detour through JavaScript,
# which costs about half the speed.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Emscripten's C++ library is built for size, and the std::string it instantiates itself (append,
# assign, reserve, …) runs its smallest code, without even inlining a size() into its caller: the
# programs that build texts ran 2.4 times slower for it. Instantiated in the program's own files
# instead, that code is optimised as the program is.
add_compile_definitions(_LIBCPP_DISABLE_EXTERN_TEMPLATE)
# The same level on the link line, where emscripten optimises the module as a whole (a cache
# setting, so that another can be measured: -DBB_WEB_FLAGS=...).
set(BB_WEB_FLAGS "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "${BB_WEB_FLAGS}")

# vexo for Node: the files it is given are the machine's (NODERAWFS), its exit status is the
# process's, and the module is compiled before main runs (the asynchronous way asks fetch for a
# file path, which Node's fetch refuses).
function(bb_node_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                      -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

function(bb_web_targets)
  if(TARGET vexo)
    bb_node_program(vexo)
  endif()
  # The core's tests under Node, for the float conversions above all, with GoogleTest built from
  # Debian's sources (libgtest-dev).
  set(gtest /usr/src/googletest/googletest)
  if(EXISTS ${gtest}/src/gtest-all.cc)
    add_library(web_gtest STATIC ${gtest}/src/gtest-all.cc ${gtest}/src/gtest_main.cc)
    target_include_directories(web_gtest SYSTEM PUBLIC ${gtest}/include PRIVATE ${gtest})
    target_compile_definitions(web_gtest PUBLIC GTEST_HAS_PTHREAD=0)
    file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/core/*_test.cpp)
    add_executable(core_tests ${tests})
    target_link_libraries(core_tests PRIVATE bb_core web_gtest)
    bb_node_program(core_tests)
    # Optimising the linked module takes a fifth of the time (3 s instead of 17) and makes these
    # tests no quicker: V8 optimises them anyway.
    target_link_options(core_tests PRIVATE -O0)
  endif()
endfunction()
