# What every GUI test runs with: GTK on X11 without the accessibility bus and desktop settings, software GL, and
# the sanitizers told about the toolkit's own libraries (the font libraries' allocations that outlive every
# program; under ThreadSanitizer, the libraries it does not instrument).
set(MV_GUI_TEST_ENVIRONMENT GDK_BACKEND=x11 NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C.UTF-8 GSETTINGS_BACKEND=memory
    LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/toolkit/wx/tests/lsan.supp
    TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/toolkit/wx/tests/tsan.supp)

# mv_add_test(<name> [SHARDS <n>] [PROCESSORS <n>] [ON_OWN_DISPLAY] [LABELS <labels...>]
#             [ENVIRONMENT <VAR=value...>] COMMAND <program> <args...>)
#
# Registers a GoogleTest program with CTest. With SHARDS n > 1 it becomes the n entries <name>_1 .. <name>_n,
# each running every n-th of the program's cases (the test framework's own sharding): the long programs then
# spread over the cores and each part stays well inside CTest's time limit on a slow, shared machine, while
# every case still runs exactly once. PROCESSORS tells CTest how many of its -j slots each entry takes (all
# of them, when it has fewer): a program whose cases run on every core, started beside as many others as
# there are cores, gets a core's share and stretches towards the time limit. ON_OWN_DISPLAY runs each entry
# on a virtual display of its own (scripts/on-own-display), so that GUI test programs need not take turns on
# one. Each entry's testing::TempDir() is a folder of its own in the build folder.
function(mv_add_test name)
    cmake_parse_arguments(ARG "ON_OWN_DISPLAY" "SHARDS;PROCESSORS" "LABELS;ENVIRONMENT;COMMAND" ${ARGN})
    if(ARG_ON_OWN_DISPLAY)
        list(POP_FRONT ARG_COMMAND program)
        if(TARGET ${program})
            set(program $<TARGET_FILE:${program}>)
        endif()
        list(PREPEND ARG_COMMAND ${PROJECT_SOURCE_DIR}/scripts/on-own-display ${program})
    endif()
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
        set(entries ${name})
    else()
        set(entries "")
        math(EXPR last "${ARG_SHARDS} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            add_test(NAME ${name}_${number} COMMAND ${ARG_COMMAND})
            set_property(TEST ${name}_${number} APPEND PROPERTY ENVIRONMENT
                         GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
            list(APPEND entries ${name}_${number})
        endforeach()
    endif()
    foreach(entry ${entries})
        # A scratch folder per entry: the parts of one program run side by side, and test runs of other
        # checkouts may run on the same machine, so fixed scratch names in the shared temporary folder
        # would collide.
        set(scratch ${CMAKE_CURRENT_BINARY_DIR}/scratch/${entry})
        file(MAKE_DIRECTORY ${scratch})
        set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT TEST_TMPDIR=${scratch})
        if(ARG_LABELS)
            set_property(TEST ${entry} PROPERTY LABELS ${ARG_LABELS})
        endif()
        if(ARG_ENVIRONMENT)
            set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
        endif()
        if(ARG_PROCESSORS)
            set_property(TEST ${entry} PROPERTY PROCESSORS ${ARG_PROCESSORS})
        endif()
    endforeach()
endfunction()

# mv_test_program(<target>)
#
# What every test program's own code is compiled with. A test is mostly calls into the libraries, which
# keep the optimisation they have in the program, so the test code itself is optimised less: not at all
# under the sanitizers, lightly in the optimised build (which still runs every library optimised and
# without the sanitizers' quarantine). The test framework's templates then compile in a third to a
# half of the time, and the tests run as long as before. g++ 12 optimising reports
# overlaps and overflows inside std::string and std::vector copies that cannot happen (its value-range
# tracking loses the size after inlining the tests' byte builders); the sanitizer build runs the same
# code and checks every access for real.
function(mv_test_program target)
    if(MV_SANITIZE)
        target_compile_options(${target} PRIVATE -O0)
    elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${target} PRIVATE -O1)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow)
    endif()
endfunction()

# mv_subsystem(<name> [DEPENDS <targets...>] [PRIVATE <targets...>] [TEST_DEPENDS <targets...>]
#              [TEST_SHARDS <n>] [TEST_PROCESSORS <n>] [TEST_ON_OWN_DISPLAY] [TEST_LABELS <labels...>]
#              [TEST_ENVIRONMENT <VAR=value...>])
#
# Builds the static library mv_<name> from every .cpp/.c file of the calling
# folder, and, when the folder has tests/*_test.cpp, the test program
# <name>_tests registered with CTest (see mv_add_test; labelled <name> unless
# TEST_LABELS says otherwise). Sources are globbed so that a new class
# is just a new file pair.
function(mv_subsystem name)
    cmake_parse_arguments(ARG "TEST_ON_OWN_DISPLAY" "TEST_SHARDS;TEST_PROCESSORS"
                          "DEPENDS;PRIVATE;TEST_DEPENDS;TEST_LABELS;TEST_ENVIRONMENT" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT srcs)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/mv_${name}_empty.cpp)
        file(WRITE ${stub} "// ${name} has no compiled sources yet\n")
        set(srcs ${stub})
    endif()
    add_library(mv_${name} STATIC ${srcs} ${hdrs})
    target_include_directories(mv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(mv_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads PRIVATE ${ARG_PRIVATE})
    set_property(GLOBAL APPEND PROPERTY MV_LIBRARIES mv_${name})

    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests AND MV_BUILD_TESTS)
        file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_support.cpp)
        add_executable(${name}_tests ${tests} ${test_support})
        target_link_libraries(${name}_tests PRIVATE mv_${name} ${ARG_TEST_DEPENDS} GTest::gmock_main)
        mv_test_program(${name}_tests)
        target_compile_definitions(${name}_tests PRIVATE
            MV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
            MV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        # One CTest entry per test program (or per shard of a long one): under the
        # sanitizers, starting a program per test case would cost more than the tests.
        if(NOT ARG_TEST_LABELS)
            set(ARG_TEST_LABELS ${name})
        endif()
        set(own_display "")
        if(ARG_TEST_ON_OWN_DISPLAY)
            set(own_display ON_OWN_DISPLAY)
        endif()
        mv_add_test(${name} SHARDS ${ARG_TEST_SHARDS} PROCESSORS ${ARG_TEST_PROCESSORS} ${own_display}
                    LABELS ${ARG_TEST_LABELS} ENVIRONMENT ${ARG_TEST_ENVIRONMENT}
                    COMMAND ${name}_tests --gtest_color=no)
    endif()
endfunction()

# mv_message_file(<program> <writer source> <library>)
#
# Writes the program's English message file "<program>.strings" beside it at build time, through
# the small writer program <program>Strings (linked with the library that holds the built-in
# table), so that a translation starts from a complete file and an untranslated run finds one.
# The target <program>_strings makes it; the file is installed with the program.
function(mv_message_file program writer library)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}.strings)
    add_executable(${program}Strings ${writer})
    target_link_libraries(${program}Strings PRIVATE ${library})
    add_custom_command(OUTPUT ${file}
        COMMAND ${program}Strings ${file}
        DEPENDS ${program}Strings
        COMMENT "Writing ${program}.strings")
    add_custom_target(${program}_strings ALL DEPENDS ${file})
    add_dependencies(${program} ${program}_strings)
    install(FILES ${file} DESTINATION share/merivane)
endfunction()
