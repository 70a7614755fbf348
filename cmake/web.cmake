# The browser edition's compiler and linker settings, for emscripten's toolchain (scripts/build-web).

# Exceptions in WebAssembly itself: the engine's faults unwind without a detour through JavaScript,
# which costs about half the speed.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
add_link_options($<$<CONFIG:Release>:-O2>)

# vexo for Node: the files it is given are the machine's (NODERAWFS), its exit status is the
# process's, and the module is compiled before main runs (the asynchronous way asks fetch for a
# file path, which Node's fetch refuses).
function(bb_web_targets)
  if(TARGET vexo)
    target_link_options(vexo PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1)
    set_target_properties(vexo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endfunction()
