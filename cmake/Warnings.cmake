# The warnings of our own code: one set for every target of ours (src/,
# tests/, bench/, fuzz/), and with RNX_WERROR (on by default, and in every
# build the scripts and CI make) each of them fails the build.
#
# The set is the framework's recommended one, which every target used to get
# through rnx_juce, written out here so that a framework update cannot change
# it. The framework's own compile (rnx_juce) stays silent (-w) and never gets
# -Werror; its headers come in as system headers (cmake/JuceOnce.cmake), so
# only our code is judged.
#
# rnx_core links rnx_warnings PUBLIC: every target that links the core (the
# views, the application, the stand-ins, the tests, the benchmarks and the
# fuzzers) has the same set without a line of its own.
add_library(rnx_warnings INTERFACE)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_ID STREQUAL "AppleClang")
  target_compile_options(rnx_warnings INTERFACE
    -Wall -Wextra -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing
    -Wuninitialized -Wunused-parameter -Wconversion -Wsign-compare
    -Wint-conversion -Wconditional-uninitialized -Wconstant-conversion
    -Wsign-conversion -Wbool-conversion -Wextra-semi -Wunreachable-code
    -Wcast-align -Wshift-sign-overflow -Wmissing-prototypes
    -Wnullable-to-nonnull-conversion -Wno-ignored-qualifiers -Wswitch-enum
    -Wpedantic -Wdeprecated
    $<$<COMPILE_LANGUAGE:CXX>:-Wzero-as-null-pointer-constant -Wunused-private-field
                              -Woverloaded-virtual -Wreorder
                              -Winconsistent-missing-destructor-override>)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(rnx_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
    -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
    -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
    -Wno-ignored-qualifiers -Wswitch-enum
    -Wredundant-decls -Wno-strict-overflow -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant>)
endif()

if(RNX_WERROR)
  target_compile_options(rnx_warnings INTERFACE -Werror)
endif()
