# One warning set for our own targets; JUCE's sources are compiled without it.
function(hx_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wformat=2 -Werror)
endfunction()
