# Windows tests under wine. Every test runs in the build folder's own wine
# prefix, made once by the test wine.prefix; ctest runs the .exe's through
# CMAKE_CROSSCOMPILING_EMULATOR (wine).

set(TINDREL2_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# The environment of every wine start, the same as the scripts' own
# (tests/lib/wine.sh, its line wine_environment=(...)): no debug chatter, no
# prompts to fetch Mono or Gecko, no menu builder, a UTF-8 locale.
set(TINDREL2_WINE_HELPERS ${PROJECT_SOURCE_DIR}/tests/lib/wine.sh)
file(STRINGS ${TINDREL2_WINE_HELPERS} TINDREL2_WINE_ENVIRONMENT REGEX "^wine_environment=\\(.*\\)$")
string(REGEX REPLACE "^wine_environment=\\((.*)\\)$" "\\1" TINDREL2_WINE_ENVIRONMENT "${TINDREL2_WINE_ENVIRONMENT}")
separate_arguments(TINDREL2_WINE_ENVIRONMENT UNIX_COMMAND "${TINDREL2_WINE_ENVIRONMENT}")
if(NOT TINDREL2_WINE_ENVIRONMENT MATCHES "WINEDLLOVERRIDES=")
    message(FATAL_ERROR "no wine_environment=(...) line in ${TINDREL2_WINE_HELPERS}")
endif()
list(PREPEND TINDREL2_WINE_ENVIRONMENT "WINEPREFIX=${TINDREL2_WINEPREFIX}")
# Wine decodes audio through GStreamer, whose plugin registry would go to
# ~/.cache: it goes with the prefix, as use_wine in tests/lib/wine.sh has it.
list(APPEND TINDREL2_WINE_ENVIRONMENT "GST_REGISTRY_1_0=${TINDREL2_WINEPREFIX}/gstreamer-registry.bin")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TINDREL2_WINE_HELPERS})

# The properties every Windows test carries: the prefix fixture and the
# environment above.
function(tindrel2_wine_properties)
    set_tests_properties(${ARGN} PROPERTIES
        FIXTURES_REQUIRED wineprefix
        ENVIRONMENT "${TINDREL2_WINE_ENVIRONMENT}")
endfunction()

# add_test() for Windows: tindrel2_wine_test(NAME name COMMAND ... [any
# other add_test arguments]). A COMMAND that is a target runs under wine;
# a script gets WINEPREFIX etc. and runs wine itself.
function(tindrel2_wine_test)
    cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
    add_test(NAME ${ARG_NAME} ${ARG_UNPARSED_ARGUMENTS})
    tindrel2_wine_properties(${ARG_NAME})
endfunction()

# A GoogleTest program under wine, through tests/windows/wine-run.sh (a
# run that wine itself fails is made once more), one ctest test per test
# suite found in SOURCES. Test discovery would run the cross-built program
# at build time, so the suites are read from the sources instead, leaving
# out those inside "#ifndef _WIN32" (or the "#else" of "#ifdef _WIN32").
# A test that runs no test at all fails, so a suite that is not built
# can't pass unseen.
#
# Suites named in UNPRIVILEGED run as a user whom file permissions bind
# (tests/windows/unprivileged.sh): as root, as the user 65534.
function(tindrel2_wine_gtest)
    cmake_parse_arguments(ARG "" "TARGET;PREFIX" "SOURCES;UNPRIVILEGED" ${ARGN})
    set(suites)
    foreach(src IN LISTS ARG_SOURCES)
        if(NOT IS_ABSOLUTE ${src})
            set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        endif()
        file(STRINGS ${src} lines REGEX "^[ \t]*(#[ \t]*(if|else|endif)|(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\()")
        # One entry per open #if: 1 while its branch is left out on Windows.
        set(stack)
        set(skipped 0)
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*#[ \t]*ifndef[ \t]+_WIN32")
                list(APPEND stack 1)
            elseif(line MATCHES "^[ \t]*#[ \t]*if")
                list(APPEND stack 0)
                if(line MATCHES "ifdef[ \t]+_WIN32")
                    list(POP_BACK stack)
                    list(APPEND stack w)
                endif()
            elseif(line MATCHES "^[ \t]*#[ \t]*else")
                list(POP_BACK stack top)
                if(top STREQUAL "1")
                    list(APPEND stack 0)
                elseif(top STREQUAL "w")
                    list(APPEND stack 1)
                else()
                    list(APPEND stack ${top})
                endif()
            elseif(line MATCHES "^[ \t]*#[ \t]*endif")
                list(POP_BACK stack)
            else()
                list(FIND stack 1 left_out)
                if(left_out EQUAL -1)
                    string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*" "\\1" suite "${line}")
                    list(APPEND suites ${suite})
                endif()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    foreach(suite IN LISTS suites)
        # Parameterised suites are named Prefix/Suite.Test/Index.
        set(filter --gtest_filter=${suite}.*:*/${suite}.*)
        if(suite IN_LIST ARG_UNPRIVILEGED)
            tindrel2_wine_test(NAME ${ARG_PREFIX}.${suite}
                COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/unprivileged.sh ${CMAKE_BINARY_DIR}/unprivileged
                        $<TARGET_FILE:${ARG_TARGET}> ${filter})
            # One prefix for the unprivileged user, made by the first of them.
            set_tests_properties(${ARG_PREFIX}.${suite} PROPERTIES RESOURCE_LOCK unprivileged-wineprefix)
        else()
            tindrel2_wine_test(NAME ${ARG_PREFIX}.${suite}
                COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/wine-run.sh $<TARGET_FILE:${ARG_TARGET}> ${filter})
        endif()
        set_tests_properties(${ARG_PREFIX}.${suite} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_SOURCES})
endfunction()

# The prefix itself, made once per build folder (wineboot takes seconds).
add_test(NAME wine.prefix
         COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/make-wineprefix.sh ${TINDREL2_WINEPREFIX})
set_tests_properties(wine.prefix PROPERTIES
    FIXTURES_SETUP wineprefix
    ENVIRONMENT "${TINDREL2_WINE_ENVIRONMENT}"
    TIMEOUT 300)
