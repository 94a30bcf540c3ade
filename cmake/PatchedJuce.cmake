# The plug-in is compiled against a copy of Debian's juce_audio_processors module with the patches in
# cmake/patches applied (each file says what it mends and why). The copy is made at configure time in
# the build tree and made again whenever a patch changes; the installed modules are never touched.
#
# Only the module's headers matter here: hx_juce still compiles the module from the installed sources,
# and the mended code lives in headers that only the plug-in's format wrappers include. Putting the
# copy first on the plug-in's include path makes every <juce_audio_processors/...> include of the
# plug-in and its wrappers resolve to the copy, so no file is ever seen from both places.

set(HX_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")
set(HX_JUCE_PATCHES "${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-input-mapping.patch")

function(hx_make_patched_juce)
    find_program(HX_PATCH_PROGRAM patch REQUIRED)
    set(module "${JUCE_MODULES_DIR}/juce_audio_processors")

    set(fingerprint "${module}")
    foreach(patch_file IN LISTS HX_JUCE_PATCHES)
        file(SHA256 "${patch_file}" patch_hash)
        string(APPEND fingerprint ";${patch_hash}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HX_JUCE_PATCHES})

    set(stamp "${HX_PATCHED_JUCE_DIR}/patched.stamp")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
        if(previous STREQUAL fingerprint)
            return()
        endif()
    endif()

    file(REMOVE_RECURSE "${HX_PATCHED_JUCE_DIR}")
    file(COPY "${module}" DESTINATION "${HX_PATCHED_JUCE_DIR}")
    foreach(patch_file IN LISTS HX_JUCE_PATCHES)
        execute_process(
            COMMAND "${HX_PATCH_PROGRAM}" -p1 --forward --batch --input "${patch_file}"
            WORKING_DIRECTORY "${HX_PATCHED_JUCE_DIR}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${patch_file} to ${module}:\n${output}")
        endif()
    endforeach()
    file(WRITE "${stamp}" "${fingerprint}")
endfunction()

hx_make_patched_juce()

# The plug-in's shared code and, through it, every format wrapper see the patched module first.
function(hx_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${HX_PATCHED_JUCE_DIR}")
endfunction()
