# Warnings are errors for the project's own code.
function(kelpra_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Wnon-virtual-dtor -Werror)
    # gcc 12 reports false overlaps in std::string concatenation at -O3 (-Wrestrict).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    # The sanitizers' instrumentation makes gcc's flow analysis report uninitialized values
    # that are not (inside libstdc++'s std::regex and std::function, for one); gcc's manual
    # advises against -Werror with sanitizers for this warning. The same code built without
    # them, optimised, keeps the warning.
    if(KELPRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()
