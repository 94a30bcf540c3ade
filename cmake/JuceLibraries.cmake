# JUCE's modules compiled once into static libraries that everything else links.
#
# hx_juce       the modules the plug-in and the engine need, without plug-in hosting; the plug-in's own
#               wrapper code (VST3, LV2, Standalone) is added by juce_add_plugin on top of it.
# hx_juce_host  the same modules with JUCE's VST3 and LV2 hosting, for the tools and tests that load the
#               built bundles as a host would. It must never be linked into the plug-in: both the hosting
#               code and the VST3 wrapper carry the VST3 SDK, whose symbols would clash.

set(HX_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_processors juce::juce_dsp
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_devices juce::juce_audio_utils)

function(hx_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${HX_JUCE_MODULES}
        PUBLIC juce::juce_recommended_config_flags)
    target_link_libraries(${name} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            ${ARGN}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    # The module headers are seen by our code as system headers, so our warning set stays ours.
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

hx_add_juce_library(hx_juce JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0)
hx_add_juce_library(hx_juce_host JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)

# For libraries that only need JUCE's headers (juce_core strings, ranges) and are linked into both
# flavours: whoever links them brings its own compiled modules and definitions, hx_juce or hx_juce_host.
function(hx_use_juce_headers target)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:hx_juce,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:hx_juce,INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:hx_juce,INTERFACE_COMPILE_OPTIONS>)
endfunction()
