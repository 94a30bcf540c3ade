# HX_SANITIZE=address,undefined or HX_SANITIZE=thread builds our targets with those sanitizers and
# links every program with their run-time; any report ends the program with an error, so the test
# that triggered it fails. Included after the JUCE libraries, so that by default JUCE's modules stay
# uninstrumented: AddressSanitizer and UndefinedBehaviorSanitizer check our code at a fraction of the
# build time, and the uninstrumented objects come from the plain build's cache. ThreadSanitizer misses
# the ordering that uninstrumented code sets up and may then report false races, so HX_SANITIZE_JUCE
# instruments the modules too; the thread test is built that way.

set(HX_SANITIZE "" CACHE STRING "Sanitizers for our targets: address,undefined or thread")
option(HX_SANITIZE_JUCE "Instrument JUCE's modules as well (needed for thread)" OFF)

if(HX_SANITIZE)
    if(HX_SANITIZE MATCHES "thread" AND HX_SANITIZE MATCHES "address")
        message(FATAL_ERROR "HX_SANITIZE: thread cannot be combined with address")
    endif()
    # Line tables are enough to symbolise a report, and far cheaper to build than full debug info.
    set(HX_SANITIZER_FLAGS -fsanitize=${HX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
    add_compile_options(${HX_SANITIZER_FLAGS})
    add_link_options(-fsanitize=${HX_SANITIZE})
    if(HX_SANITIZE_JUCE)
        target_compile_options(hx_juce PRIVATE ${HX_SANITIZER_FLAGS})
        target_compile_options(hx_juce_host PRIVATE ${HX_SANITIZER_FLAGS})
    endif()
endif()

# HX_BUILD_FUZZERS=ON (clang only) adds libFuzzer's coverage instrumentation to our targets and
# builds the fuzz/ targets; combine it with HX_SANITIZE=address,undefined so that a bad input shows.
option(HX_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (clang)" OFF)

if(HX_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "HX_BUILD_FUZZERS needs clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    if(HX_SANITIZE_JUCE)
        # Coverage inside JUCE's XML parser and value trees guides the fuzzer through them.
        target_compile_options(hx_juce PRIVATE -fsanitize=fuzzer-no-link)
        target_compile_options(hx_juce_host PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endif()
