# The plug-in is compiled against a copy of Debian's juce_audio_processors, juce_audio_plugin_client
# and juce_gui_basics modules with the patches in cmake/patches applied in order (each file says what
# it mends and why). The copy is made at configure time in the build tree and made again whenever a
# patch changes; the installed modules are never touched.
#
# Of juce_audio_processors only the headers matter: hx_juce still compiles the module from the
# installed sources, and the mended code lives in headers that only the plug-in's format wrappers
# include. Putting the copy first on the plug-in's include path makes every <juce_audio_processors/...>
# and <juce_audio_plugin_client/...> include of the plug-in and its wrappers resolve to the copy, so no
# file is ever seen from both places. The LV2 wrapper is a source file of its own, which the LV2 target
# compiles from the copy instead of the installed module.

set(HX_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")
set(HX_JUCE_PATCHES
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-input-mapping.patch"
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-lv2-notify-values.patch"
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-lv2-enabled-port.patch"
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-exact-discrete-values.patch"
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-plugin-no-display-until-editor.patch"
    "${CMAKE_SOURCE_DIR}/cmake/patches/juce-linux-no-child-processes.patch")
set(HX_PATCHED_JUCE_MODULES juce_audio_processors juce_audio_plugin_client juce_gui_basics)

function(hx_make_patched_juce)
    find_program(HX_PATCH_PROGRAM patch REQUIRED)
    set(fingerprint "${JUCE_MODULES_DIR};${HX_PATCHED_JUCE_MODULES}")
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
    foreach(module IN LISTS HX_PATCHED_JUCE_MODULES)
        file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${HX_PATCHED_JUCE_DIR}")
    endforeach()
    # The copy keeps the installed files' old times, so a file that a patch no longer changes would
    # look older than the objects built from its patched version, which would never be rebuilt.
    # Every file of a new copy is newer than anything built before.
    file(GLOB_RECURSE copied "${HX_PATCHED_JUCE_DIR}/*")
    file(TOUCH ${copied})
    foreach(patch_file IN LISTS HX_JUCE_PATCHES)
        execute_process(
            COMMAND "${HX_PATCH_PROGRAM}" -p1 --forward --batch --input "${patch_file}"
            WORKING_DIRECTORY "${HX_PATCHED_JUCE_DIR}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${patch_file} to the modules in ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()
    file(WRITE "${stamp}" "${fingerprint}")
endfunction()

hx_make_patched_juce()

# Every plug-in client source the plug-in uses is compiled from the copy: the LV2 wrapper because it
# is patched, and all of them because they include the client's headers by relative path as well as
# through the include path, where the copy comes first; from the installed module those would be a
# second, different file of the same definitions.
function(hx_compile_client_from_copy part)
    set(client juce_audio_plugin_client_${part})
    get_target_property(sources ${client} INTERFACE_SOURCES)
    set(installed "${JUCE_MODULES_DIR}/juce_audio_plugin_client/${client}.cpp")
    if(NOT installed IN_LIST sources)
        message(FATAL_ERROR "The plug-in client's ${part} part does not compile ${installed}; the copy cannot replace it")
    endif()
    list(TRANSFORM sources REPLACE "^${installed}$" "${HX_PATCHED_JUCE_DIR}/juce_audio_plugin_client/${client}.cpp")
    set_target_properties(${client} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

foreach(part IN ITEMS LV2 Standalone VST3 utils)
    hx_compile_client_from_copy(${part})
endforeach()

# The window system is patched in a source file that only juce_gui_basics.cpp includes: every JUCE
# library (the plug-in's and the hosts') compiles that one file from the copy.
get_target_property(hx_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM hx_gui_basics_sources
    REPLACE "^${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp$"
            "${HX_PATCHED_JUCE_DIR}/juce_gui_basics/juce_gui_basics.cpp")
if(NOT "${HX_PATCHED_JUCE_DIR}/juce_gui_basics/juce_gui_basics.cpp" IN_LIST hx_gui_basics_sources)
    message(FATAL_ERROR "juce_gui_basics does not compile juce_gui_basics.cpp; the patched copy cannot replace it")
endif()
set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${hx_gui_basics_sources}")

# The plug-in's shared code and, through it, every format wrapper see the patched modules first.
function(hx_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${HX_PATCHED_JUCE_DIR}")
endfunction()
