# Run with cmake -P after a QtTest program is built: writes a CTest file with one test per
# test function, so that the functions run in parallel and each can carry its own labels.
# -D PROGRAM=… the test program; -D OUTPUT=… the file to write; -D ENVIRONMENT=… for every
# test; -D REAL_SIZE_PROPERTIES=… beside the label real-size, for the functions whose name
# says they write at the real part size.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${PROGRAM} -functions
    OUTPUT_VARIABLE listed
    RESULT_VARIABLE status
    TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} -functions failed: ${status}")
endif()
get_filename_component(name ${PROGRAM} NAME)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
set(script "")
foreach(function IN LISTS functions)
    string(REPLACE "()" "" function "${function}")
    set(test "${name}.${function}")
    string(APPEND script "add_test([=[${test}]=] [=[${PROGRAM}]=] [=[${function}]=])\n")
    set(labels window)
    set(more "")
    if(function MATCHES "AtTheRealPartSize$")
        set(labels "window;real-size")
        set(more "${REAL_SIZE_PROPERTIES}")
    endif()
    string(APPEND script "set_tests_properties([=[${test}]=] PROPERTIES LABELS [=[${labels}]=] "
        "ENVIRONMENT [=[${ENVIRONMENT}]=] TIMEOUT 600 ${more})\n")
endforeach()
file(WRITE ${OUTPUT} "${script}")
