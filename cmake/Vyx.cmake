# Helpers for the subsystem libraries, tests and assets.

set(VYX_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# vyx_library(<name> SOURCES ... [DEPS ...] [JUCE]) : one static library per subsystem.
# JUCE links the shared JUCE library; DEPS are other vyx libraries or system targets.
function(vyx_library name)
    cmake_parse_arguments(A "JUCE" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${VYX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    if(A_JUCE)
        target_link_libraries(${name} PUBLIC vyx_juce)
    endif()
endfunction()

# A module's registration unit (<Name>Modul.cpp in its folder) calls the host's registry:
# the module libraries leave it out and vyx_zandrup compiles it, so engines and kernels
# build and link without the host.
set(VYX_MODUL_ANMELDUNG "/[A-Z][A-Za-z0-9]*Modul\\.cpp$")

# vyx_test(<name> SOURCES ... LIBS ... [COST <seconds>]) : a GoogleTest program registered
# with CTest. COST, a case's rough time, lets a fresh build's first run start the long cases
# first, so that they do not run alone at its end.
function(vyx_test name)
    cmake_parse_arguments(A "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE ${VYX_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_LIBS} vyx_eigener_bus GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        VYX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VYX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The test programs keep their symbols but leave out their debug information, about a
    # gigabyte less for the two hundred of them: a full build has filled a CI machine's disk.
    # Sanitizer reports keep their lines; -DVYX_TEST_DEBUGINFO=ON keeps them for a debugger.
    if(NOT VYX_TEST_DEBUGINFO AND NOT VYX_SANITIZE AND NOT VYX_SANITIZE_THREAD)
        target_link_options(${name} PRIVATE -Wl,--strip-debug)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set(eigenschaften TIMEOUT ${A_TIMEOUT})
    if(A_COST)
        list(APPEND eigenschaften COST ${A_COST})
    endif()
    if(A_LABELS)
        list(APPEND eigenschaften LABELS "${A_LABELS}")
    endif()
    if(VYX_SANITIZE_THREAD)
        # What ThreadSanitizer reports inside the framework is not ours to mend (see the file).
        list(APPEND eigenschaften ENVIRONMENT
            "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan-unterdrueckungen.txt")
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES ${eigenschaften})
endfunction()

# vyx_benchmarks(<group> LIBS ...) : one Google Benchmark program bench_<group>_<name> per
# *_bench.cpp in the calling folder, all placed in build/bench/.
function(vyx_benchmarks gruppe)
    cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
    file(GLOB quellen CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
    foreach(f IN LISTS quellen)
        get_filename_component(n ${f} NAME_WE)
        add_executable(bench_${gruppe}_${n} ${f})
        target_link_libraries(bench_${gruppe}_${n} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
        set_target_properties(bench_${gruppe}_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    endforeach()
endfunction()
