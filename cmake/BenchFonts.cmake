# The bench's typefaces, compiled into the plug-in from Debian's fonts-inter and fonts-jetbrains-mono
# packages, and their licence texts, copied into each bundle beside the code that embeds them.

set(HX_FONT_SEARCH_PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/jetbrains-mono)

function(hx_find_font variable file package)
    find_file(${variable} ${file} PATHS ${HX_FONT_SEARCH_PATHS} NO_DEFAULT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "${file} not found: install Debian's ${package} package (scripts/setup-debian.sh does).")
    endif()
endfunction()

hx_find_font(HX_FONT_INTER_REGULAR Inter-Regular.otf fonts-inter)
hx_find_font(HX_FONT_INTER_BOLD Inter-Bold.otf fonts-inter)
hx_find_font(HX_FONT_MONO_REGULAR JetBrainsMono-Regular.ttf fonts-jetbrains-mono)
hx_find_font(HX_FONT_MONO_BOLD JetBrainsMono-Bold.ttf fonts-jetbrains-mono)

juce_add_binary_data(hx_bench_fonts
    HEADER_NAME BenchFonts.h
    NAMESPACE BenchFonts
    SOURCES
        ${HX_FONT_INTER_REGULAR}
        ${HX_FONT_INTER_BOLD}
        ${HX_FONT_MONO_REGULAR}
        ${HX_FONT_MONO_BOLD})
set_target_properties(hx_bench_fonts PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

set(HX_FONT_LICENCES
    /usr/share/doc/fonts-inter/copyright Inter-LICENCE.txt
    /usr/share/doc/fonts-jetbrains-mono/copyright JetBrainsMono-LICENCE.txt
    /usr/share/common-licenses/Apache-2.0 Apache-2.0.txt)

# Copies the licence texts into FOLDER after TARGET is built.
function(hx_copy_font_licences target folder)
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}")
    set(pending ${HX_FONT_LICENCES})
    while(pending)
        list(POP_FRONT pending source name)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${folder}/${name}")
    endwhile()
    add_custom_command(TARGET ${target} POST_BUILD ${commands} VERBATIM)
endfunction()
